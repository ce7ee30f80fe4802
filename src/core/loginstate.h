#pragma once

#include <QString>
#include <QStringList>

// Filled at every successful login; empty or false until the first one.
struct LoginState {
    QString CurOper;
    bool SeeAllClients = true;
    QString CompanyName;
    QStringList CustomValues; // the 15 KeyValue texts in F_ID order
    bool bZDcode = false;
};

// Display formats and other process-wide presentation state.
struct DisplayState {
    QString AmountFormat;
    QString PriceFormat;
    QString MoneyFormat;
    QString ImeName;
    int BackupMode = 0;
};
