#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QShowEvent;
class Database;

// The pick dialog of one dictionary list: find a value by name or mnemonic code, add new values,
// and choose one for a pick-list box.
class CodePickDialog : public QDialog
{
    Q_OBJECT
public:
    CodePickDialog(Database& database, const QString& listKey, QWidget* parent = nullptr);
    ~CodePickDialog() override;

    // Runs the dialog on the box: starts on the box's text; on OK the chosen name becomes the box's
    // value and is returned; on cancel the box keeps its text and the result is empty. When values
    // were added the box's list is refilled either way.
    QString pickCode(QComboBox* box);
    bool addedValues() const;
    const QString& listKey() const;

    // The name of the current row; empty when the list is empty.
    QString currentName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Creates the dialog for a list key with the caption, runs pickCode on the box and destroys it.
QString pickCodeFor(Database& database, const QString& listKey, const QString& caption, QComboBox* box);

// The statement that fills a pick-list box from the dictionary list of a key (bound as "key").
QString pickListStatement();
