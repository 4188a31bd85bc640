#include "shell/frmMain.h"

#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/mdlProcess.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// A control with its visible text. An accessible name is given only where
// nothing visible names the control: a label, frame or button that has one
// speaks its current text, and a fixed name would hide every later change.
template <typename T>
T* Make(QWidget* parent, const char* name, const QString& text = {}, const QString& accessible = {})
{
    T* control;
    if constexpr (std::is_constructible_v<T, QString, QWidget*>)
        control = new T(text, parent);
    else
        control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    if (!accessible.isEmpty())
        control->setAccessibleName(accessible);
    return control;
}

QListWidget* MakeListBox(QWidget* parent, const char* name, const QString& accessible)
{
    auto* box = Make<QListWidget>(parent, name, {}, accessible);
    box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->setSortingEnabled(true);
    box->setUniformItemSizes(true);
    return box;
}

}  // namespace

frmMain::frmMain(App& app) : QDialog(nullptr), app_(app)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelmar's Brisvane"));
    // A fixed single border: a close button, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    fitTimer_.setInterval(100);
    fitTimer_.callOnTimeout(this, [this] {
        twips::ReapplyOuterSize(this);
        // The toolkit learns the frame's size only from a configure
        // notification; a window manager that frames the window after the
        // last one leaves it unknown. A size request brings a fresh one.
        const qint64 elapsed = fitSince_.elapsed();
        if (twips::FrameSize(this).isNull() && frameNudges_ < 3 && elapsed > 1000 * (frameNudges_ + 1)) {
            ++frameNudges_;
            const QSize client = size();
            setFixedSize(client + QSize(0, 1));
            setFixedSize(client);
        }
        if (elapsed > 10000)
            fitTimer_.stop();
    });
    // The control sizes are made for the classic 8-point dialog font.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);
    CreateControls();
    PlaceControls();
    app_.P().sock.SetEvents(this);
    Load();
}

frmMain::~frmMain() { app_.P().sock.SetEvents(nullptr); }

void frmMain::CreateControls()
{
    fraLogin = Make<QGroupBox>(this, "fraLogin", QStringLiteral("Login Information"));
    Label1 = Make<QLabel>(fraLogin, "Label1", QStringLiteral("Email:"));
    txtEmail = Make<QLineEdit>(fraLogin, "txtEmail", {}, QStringLiteral("Email"));
    Label2 = Make<QLabel>(fraLogin, "Label2", QStringLiteral("Pass:"));
    txtPassword = Make<QLineEdit>(fraLogin, "txtPassword", {}, QStringLiteral("Password"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", as on the desktop this tool comes from.
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cmdLogin = Make<QPushButton>(fraLogin, "cmdLogin", QStringLiteral("Log In"));
    cmdLogin->setDefault(true);
    lblProgress = Make<QLabel>(fraLogin, "lblProgress",
                               QStringLiteral(" Enter account information and click \"Log In\""));
    lblProgress->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblProgress->setLineWidth(1);
    lblProgress->setAutoFillBackground(true);
    {
        QPalette palette = lblProgress->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        lblProgress->setPalette(palette);
    }
    Label1->setBuddy(txtEmail);
    Label2->setBuddy(txtPassword);

    picAll = Make<QWidget>(this, "picAll", {}, QStringLiteral("Lists"));
    Frame2 = Make<QGroupBox>(picAll, "Frame2", QStringLiteral("Cleaning Lists For"));
    lblEmail = Make<QLabel>(Frame2, "lblEmail");
    lblEmail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fraLists = Make<QGroupBox>(picAll, "fraLists", QStringLiteral("Select List To Clean"));
    Picture2 = Make<QWidget>(fraLists, "Picture2", {}, QStringLiteral("List selector"));
    optFL = Make<QRadioButton>(Picture2, "optFL", QStringLiteral("Contact List"));
    optAL = Make<QRadioButton>(Picture2, "optAL", QStringLiteral("Allow List"));
    optBL = Make<QRadioButton>(Picture2, "optBL", QStringLiteral("Block List"));
    optFL->setChecked(true);
    cmdInfo = Make<QPushButton>(Picture2, "cmdInfo", QStringLiteral("List Info"));
    cmdLogOut = Make<QPushButton>(picAll, "cmdLogOut", QStringLiteral("Log Out"));

    fraFL = Make<QGroupBox>(picAll, "fraFL", QStringLiteral("Contact List"));
    lstFL = MakeListBox(fraFL, "lstFL", QStringLiteral("Stale contact-list entries"));
    Picture1[0] = Make<QWidget>(fraFL, "Picture1_0", {}, QStringLiteral("Contact list actions"));
    cmdFL = Make<QPushButton>(Picture1[0], "cmdFL", QStringLiteral("Clean contact list"));
    cmdFLSel = Make<QPushButton>(Picture1[0], "cmdFLSel", QStringLiteral("Delete Selected"));

    fraAL = Make<QGroupBox>(picAll, "fraAL", QStringLiteral("Allow List"));
    lstAL = MakeListBox(fraAL, "lstAL", QStringLiteral("Stale allow-list entries"));
    Picture1[1] = Make<QWidget>(fraAL, "Picture1_1", {}, QStringLiteral("Allow list actions"));
    cmdAL = Make<QPushButton>(Picture1[1], "cmdAL", QStringLiteral("Clean allow list"));
    cmdALSel = Make<QPushButton>(Picture1[1], "cmdALSel", QStringLiteral("Delete Selected"));

    fraBL = Make<QGroupBox>(picAll, "fraBL", QStringLiteral("Block List"));
    lstBL = MakeListBox(fraBL, "lstBL", QStringLiteral("Stale block-list entries"));
    Picture1[2] = Make<QWidget>(fraBL, "Picture1_2", {}, QStringLiteral("Block list actions"));
    cmdBL = Make<QPushButton>(Picture1[2], "cmdBL", QStringLiteral("Clean block list"));
    cmdBLSel = Make<QPushButton>(Picture1[2], "cmdBLSel", QStringLiteral("Delete Selected"));

    // The button strips overlap the foot of their list boxes; keep the boxes whole.
    lstFL->raise();
    lstAL->raise();
    lstBL->raise();
    picAll->hide();

    // Only the login button and the list buttons take Enter as a click.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(button == cmdLogin);

    connect(cmdLogin, &QPushButton::clicked, this, &frmMain::cmdLogin_Click);
    // Tab reaches only the selected option; arrow keys move between them.
    for (QRadioButton* option : {optFL, optAL, optBL}) {
        // A narrow gap after the round mark keeps the captions whole at their set widths.
        option->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option, [option](bool checked) {
            option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    connect(optFL, &QRadioButton::clicked, this, &frmMain::optFL_Click);
    connect(optAL, &QRadioButton::clicked, this, &frmMain::optAL_Click);
    connect(optBL, &QRadioButton::clicked, this, &frmMain::optBL_Click);
    connect(cmdInfo, &QPushButton::clicked, this, &frmMain::cmdInfo_Click);
    connect(cmdLogOut, &QPushButton::clicked, this, &frmMain::cmdLogOut_Click);
    const struct {
        QPushButton* clean;
        QPushButton* selected;
        ListId list;
    } listButtons[] = {{cmdFL, cmdFLSel, ListId::FL}, {cmdAL, cmdALSel, ListId::AL}, {cmdBL, cmdBLSel, ListId::BL}};
    for (const auto& b : listButtons) {
        const ListId list = b.list;
        connect(b.clean, &QPushButton::clicked, this, [this, list] { app_.Contact().CleanList(list); });
        connect(b.selected, &QPushButton::clicked, this, [this, list] { app_.Contact().DeleteSelected(list); });
    }
}

void frmMain::PlaceControls()
{
    using twips::Place;
    using twips::PlaceAutoSized;
    Place(fraLogin, {60, 60, 4575, 1515});
    PlaceAutoSized(Label1, 120, 360);
    Place(txtEmail, {660, 300, 2535, 285});
    PlaceAutoSized(Label2, 120, 705);
    Place(txtPassword, {660, 660, 2535, 285});
    Place(cmdLogin, {3300, 300, 1035, 675});
    Place(lblProgress, {120, 1080, 4275, 315});

    Place(picAll, kPicAll);
    Place(Frame2, {0, 0, 3135, 555});
    Place(lblEmail, {60, 240, 3015, 195});
    Place(fraLists, {0, 660, 3135, 1335});
    Place(Picture2, {60, 180, 3015, 1035});
    Place(optFL, {60, 120, 1275, 255});
    Place(optAL, {60, 450, 1035, 255});
    Place(optBL, {60, 780, 1095, 255});
    Place(cmdInfo, {1860, 600, 1095, 435});
    Place(cmdLogOut, {0, 2100, 3135, 375});

    for (QGroupBox* frame : {fraFL, fraAL, fraBL})
        Place(frame, {3240, 0, 3855, 2535});
    for (QListWidget* box : {lstFL, lstAL, lstBL})
        Place(box, {120, 240, 3615, 1680});
    Place(Picture1[0], {60, 1800, 3675, 675});
    Place(cmdFL, {60, 180, 2175, 435});
    Place(cmdFLSel, {2280, 180, 1395, 435});
    Place(Picture1[1], {120, 1860, 3615, 615});
    Place(cmdAL, {0, 120, 2175, 435});
    Place(cmdALSel, {2220, 120, 1395, 435});
    Place(Picture1[2], {120, 1860, 3615, 555});
    Place(cmdBL, {0, 120, 2175, 435});
    Place(cmdBLSel, {2220, 120, 1395, 435});
}

void frmMain::SetFocusOrder(bool passwordFirst)
{
    // Hidden controls and unselected option buttons drop out of the order by themselves.
    QWidget* const order[] = {
        passwordFirst ? txtPassword : txtEmail, passwordFirst ? txtEmail : txtPassword, cmdLogin,
        lstFL, cmdFL, cmdFLSel, lstAL, cmdAL, cmdALSel, lstBL, cmdBL, cmdBLSel,
        optFL, optAL, optBL, cmdInfo, cmdLogOut,
    };
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    order[0]->setFocus();
}

void frmMain::Load()
{
    SetOuterSizeTwips(4815, 2160);
    txtEmail->setText(app_.Process().RememberedEmail());
    SetFocusOrder(!txtEmail->text().isEmpty());
}

void frmMain::SetOuterSizeTwips(int width, int height) { twips::SetOuterSize(this, width, height); }

bool frmMain::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // Some window managers frame the window late, and without telling it
        // through a move or an activation: keep looking for a while, however
        // busy the machine is.
        fitSince_.start();
        frameNudges_ = 0;
        fitTimer_.start();
        twips::ReapplyOuterSize(this);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::ScreenChangeInternal:
        // The window manager's frame may have come or changed.
        twips::ReapplyOuterSize(this);
        break;
    default:
        break;
    }
    return handled;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // While the lists are analysed the window takes no input, closing included.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    app_.Process().SaveEmail();
    event->accept();
}

// Escape does not close the main window: it has no cancel button.
void frmMain::reject() {}

void frmMain::Sock_Connect() { app_.Protocol().OnConnect(); }

void frmMain::Sock_DataArrival() { app_.Protocol().OnDataArrival(app_.P().sock.TakeAll()); }

void frmMain::Sock_Error(int number, const QString& description)
{
    app_.Protocol().OnError(number, description);
}

void frmMain::Sock_Closed() { app_.Protocol().OnClosed(); }

void frmMain::cmdLogin_Click()
{
    if (txtEmail->text().isEmpty() || txtPassword->text().isEmpty())
        return;
    app_.Process().SetStatus(QStringLiteral("Connecting..."));
    txtEmail->setEnabled(false);
    txtPassword->setEnabled(false);
    cmdLogin->setEnabled(false);
    app_.Protocol().LogIn({txtEmail->text(), txtPassword->text()});
    lblEmail->setText(txtEmail->text());
}

void frmMain::ShowOnly(QWidget* shown, QWidget* hiddenFirst, QWidget* hiddenSecond)
{
    shown->show();
    hiddenFirst->hide();
    hiddenSecond->hide();
}

void frmMain::optFL_Click() { ShowOnly(fraFL, fraBL, fraAL); }
void frmMain::optAL_Click() { ShowOnly(fraAL, fraBL, fraFL); }
void frmMain::optBL_Click() { ShowOnly(fraBL, fraAL, fraFL); }

void frmMain::cmdInfo_Click()
{
    struct Info {
        QRadioButton* option;
        const char* title;
        const char* text;
    };
    const Info infos[] = {
        {optFL, "Contact List",
         "This is the list of people who you have on your contact list, but who don't have you on their contact lists anymore.\r\n"
         "These users are also called to as \"Fake Friends\", because they will never talk to you, but they don't mind u talking to them."},
        {optAL, "Allow List",
         "This is the list of people who are allowed to see you online, but who don't have you on their contact lists, and who you don't have on yours.\r\n"
         "Why allowing them to see you online, when they don't even have you on their list?"},
        {optBL, "Block List",
         "This is the list of people that are on your bock list, but that you have deleted and who don't have you on their contact list anymore.\r\n"
         "If you're not on their contact list anymore, they can't talk to you, se there is no point in blocking them, is there?"},
    };
    for (const Info& info : infos) {
        if (info.option->isChecked()) {
            app_.MessageBox(QString::fromUtf8(info.text), MsgIcon::Information, MsgButtons::Ok,
                            QString::fromUtf8(info.title));
            return;
        }
    }
}

void frmMain::cmdLogOut_Click() { app_.Process().RestartApp(); }
