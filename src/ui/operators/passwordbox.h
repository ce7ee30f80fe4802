#pragma once

class QLineEdit;
class QString;
class QWidget;

// A password box: masked with "*" whatever the desktop style would use, input method off.
QLineEdit* makePasswordBox(const QString& objectName, QWidget* parent);
