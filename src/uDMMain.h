#pragma once

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDataModule.h"
#include "TDataSource.h"

#include <QString>

#include <mutex>

// The one data module: the shared connection, the query over T_MSG and the
// data source the window's grid shows it through. Nothing is opened at
// creation.
class TDMMain : public TDataModule {
public:
    explicit TDMMain(QObject* AOwner = nullptr);
    ~TDMMain() override;

    TADOConnection* ADOConn;
    TDataSource* dsMSG;
    TADOQuery* qrMSG;

    // The UI thread and the workers take turns with ADOConn, qrMSG and dsMSG:
    // whoever uses them holds this. It is never held across a pause nor
    // while waiting for the UI thread, so neither ever waits for the other
    // for longer than one open.
    std::mutex Access;

    // Closes the connection and gives it AConnStr.
    void RetargetConnection(const QString& AConnStr);
    // Opens the query on AConnStr. If another command re-targeted the
    // connection since this one did, it is re-targeted back first: a command
    // must end with the outcome of its own target, never with another's.
    void OpenQueryOn(const QString& AConnStr);
};

extern TDMMain* DMMain;
