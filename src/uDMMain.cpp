/*
 * Wires the data chain once, dsMSG to qrMSG to ADOConn, and from then on changes only the
 * connection's target. A command calls RetargetConnection first and OpenQueryOn later, perhaps
 * after a pause. Both take Access themselves, so a caller must not already hold that non-recursive
 * mutex.
 */
#include "uDMMain.h"

TDMMain* DMMain = nullptr;

TDMMain::TDMMain(QObject* AOwner)
    : TDataModule(AOwner),
      ADOConn(new TADOConnection(this)),
      dsMSG(new TDataSource(this)),
      qrMSG(new TADOQuery(this))
{
    setObjectName(QStringLiteral("DMMain"));

    ADOConn->setObjectName(QStringLiteral("ADOConn"));
    ADOConn->ConnectionString =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False;");
    ADOConn->LoginPrompt = false;
    ADOConn->Mode = cmShareDenyNone;
    ADOConn->Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

    dsMSG->setObjectName(QStringLiteral("dsMSG"));
    dsMSG->DataSet = qrMSG;

    qrMSG->setObjectName(QStringLiteral("qrMSG"));
    qrMSG->Connection = ADOConn;
    qrMSG->CursorType = ctStatic;
    qrMSG->SQL = QStringList{QStringLiteral("select * from T_MSG")};
}

TDMMain::~TDMMain()
{
    // The last made first, each while the ones it refers to still exist.
    delete qrMSG;
    delete dsMSG;
    delete ADOConn;
}

void TDMMain::RetargetConnection(const QString& AConnStr)
{
    std::lock_guard lock(Access);
    ADOConn->Close();
    ADOConn->ConnectionString = AConnStr;
}

void TDMMain::OpenQueryOn(const QString& AConnStr)
{
    std::lock_guard lock(Access);
    // The texts are compared, not the files they name: the constructor's string ends in a
    // semicolon and would differ from the same one without it.
    if (QString(ADOConn->ConnectionString) != AConnStr) {
        ADOConn->Close();
        ADOConn->ConnectionString = AConnStr;
    }
    qrMSG->Open();
}
