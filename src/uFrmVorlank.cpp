#include "uFrmVorlank.h"

#include "Kernel.h"
#include "TApplication.h"
#include "uDMMain.h"
#include "ui_uFrmVorlank.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

TFrmVorlank* FrmVorlank = nullptr;

namespace {
// The two targets: test.mdb is expected to exist, test2.mdb to be missing.
const QString TestConnStr = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test.mdb;Persist Security Info=False");
const QString Test2ConnStr = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=test2.mdb;Persist Security Info=False");
} // namespace

TFrmVorlank::TFrmVorlank(QWidget* AParent)
    : TForm(AParent)
{
    // Tahoma where it is installed, else a common sans-serif; the CJK face
    // supplies the Chinese glyphs the others lack. Set before the form is
    // built, so that no text is first laid out in the default font (which
    // costs the font set-up a second round of look-ups).
    QFont face;
    face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    face.setPixelSize(11);
    setFont(face);

    // The description only makes the components; the window keeps them as
    // its own fields.
    Ui::TFrmVorlank form;
    form.setupUi(this);
    DBGrid1 = form.DBGrid1;
    memMsg = form.memMsg;
    Button1 = form.Button1;
    Button2 = form.Button2;
    Button3 = form.Button3;
    Button4 = form.Button4;
    memInfo = form.memInfo;
    // The controls stand where the form places them, without a layout to
    // move them: a smaller window would cut them off.
    setMinimumSize(size());

    // A screen reader names the description by its title line.
    memInfo->setAccessibleName(memInfo->document()->firstBlock().text());

    connect(Button1, &QPushButton::clicked, this, [this] { platform::handled([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { platform::handled([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { platform::handled([this] { Button3Click(Button3); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { platform::handled([this] { Button4Click(Button4); }); });
}

void TFrmVorlank::DispMsg(const QString& AMsg)
{
    memMsg->AddLine(AMsg);
}

void TFrmVorlank::Button1Click([[maybe_unused]] TObject* Sender)
{
    DMMain->RetargetConnection(TestConnStr);
    DMMain->OpenQueryOn(TestConnStr);
}

void TFrmVorlank::Button2Click([[maybe_unused]] TObject* Sender)
{
    DMMain->RetargetConnection(Test2ConnStr);
    ::Sleep(5000);
    DMMain->OpenQueryOn(Test2ConnStr);
}

void TFrmVorlank::Button3Click([[maybe_unused]] TObject* Sender)
{
    DispMsg(QStringLiteral("在线程中连接数据库.."));
    // Never released: the worker outlives this handler and nothing waits
    // for it (TThread keeps it reachable).
    auto* thread = new TConnThread(true);
    thread->ConnStr = TestConnStr;
    thread->OnConnStats = std::bind_front(&TFrmVorlank::DoConnStatus, this);
    thread->Start();
}

void TFrmVorlank::Button4Click([[maybe_unused]] TObject* Sender)
{
    DispMsg(QStringLiteral("在线程中连接数据库.."));
    auto* thread = new TConnThread(true);
    thread->ConnStr = Test2ConnStr;
    thread->OnConnStats = std::bind_front(&TFrmVorlank::DoConnStatus, this);
    thread->Start();
}

void TFrmVorlank::DoConnStatus(TConnThread* Sender, TConnStatus AStatus)
{
    DispThreadMsg(QStringLiteral("Msg:") + Sender->Msg);
    if (AStatus == csErr)
        DispThreadMsg(QStringLiteral("连接错误!"));
}

void TFrmVorlank::DispThreadMsg(const QString& AMsg)
{
    TThread::Synchronize([this, AMsg] { DispMsg(AMsg); });
}
