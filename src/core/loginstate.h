#pragma once

#include <QString>
#include <QStringList>

// Filled at every successful login; empty or false until the first one.
struct LoginState {
    QString currentOperator;
    bool seeAllClients = true;
    QString companyName;
    QStringList customValues; // the 15 KeyValue texts in F_ID order
    bool autoNumbering = false;
};

// Display formats and other process-wide presentation state.
struct DisplayState {
    QString amountFormat;
    QString priceFormat;
    QString moneyFormat;
    QString imeName;
    int backupMode = 0;
};
