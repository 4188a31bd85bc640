// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/frmMain.h"

#include "lists/RemovalRun.h"
#include "lists/StaleAnalysis.h"
#include "lists/frmProg.h"
#include "session/Endings.h"
#include "session/Wire.h"
#include "session/mdlProtocol.h"
#include "shell/ListBox.h"
#include "shell/mdlProcess.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

using platform::MsgAnswer;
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

// What tells the three lists apart on the list panel. The texts are the ones
// users of this tool have always seen, "forward list" and "bock list" included.
struct ListTexts {
    const char* captionName;  // "Contact List", as in "Contact List (5/12)"
    const char* cleanQuestion;
    const char* cleanResult;
    const char* selectionResult;
};

const ListTexts& Texts(ListId list)
{
    static const ListTexts texts[] = {
        {"Contact List", "Are you sure you want to delete these contacts from your contact list?",
         "The forward list has been cleaned.", "The selected items have been deleted from the contact list."},
        {"Allow List", "Are you sure you want to delete them from your allow list?",
         "The allow list has been cleaned.", "The selected items have been deleted from the allow list."},
        {"Block List", "Are you sure you want to delete them from your block list?",
         "The block list has been cleaned.", "The selected items have been deleted from the block list."},
    };
    return texts[int(list)];
}

QString Caption(ListId list, qsizetype stale, size_t size)
{
    return QString::fromLatin1(Texts(list).captionName) + QStringLiteral(" (") + QString::number(stale) +
           QLatin1Char('/') + QString::number(size) + QLatin1Char(')');
}

// "Done": how many removals the server made, and how many it refused.
QString Removed(const char* result, qsizetype made, qsizetype refused)
{
    QString text = QString::fromLatin1(result) + QStringLiteral("\r\n\r\n") + QString::number(made) +
                   QStringLiteral(" users have been removed.");
    if (refused > 0)
        text += QStringLiteral("\r\n") + QString::number(refused) +
                QStringLiteral(" could not be removed: the server refused them.");
    return text;
}

// An address that would not travel as one field of one command line.
bool UnusableEmail(const QString& email)
{
    return email.contains(QLatin1Char(' ')) || HasControlByte(email.toUtf8());
}

ListBox* MakeListBox(QWidget* parent, const char* name, const QString& accessible)
{
    return Make<ListBox>(parent, name, {}, accessible);
}

}  // namespace

frmMain::frmMain(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process, platform::Ui& ui)
    : QDialog(nullptr), protocol_(&protocol), contact_(&contact), process_(&process), ui_(ui)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelmar's Brisvane"));
    // A fixed single border: a close button, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    progressTimer_.setInterval(kProgressIntervalMs);
    progressTimer_.callOnTimeout(this, &frmMain::ShowProgress);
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
    CreateLoginPanel();
    CreateListPanel();
    ConnectControls();
    PlaceControls();
    Load();
}

frmMain::~frmMain() = default;

void frmMain::StopWork()
{
    analysis_.reset();
    run_.reset();
    progressTimer_.stop();
    progress_.reset();
    answersSince_.invalidate();
    asking_ = false;
    afterQuestion_ = nullptr;
}

void frmMain::Rebind(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process)
{
    StopWork();
    loginEmail_.clear();
    loginPassword_.clear();
    protocol_ = &protocol;
    contact_ = &contact;
    process_ = &process;
}

void frmMain::CreateLoginPanel()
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
    QPalette palette = lblProgress->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    lblProgress->setPalette(palette);
    Label1->setBuddy(txtEmail);
    Label2->setBuddy(txtPassword);
}

void frmMain::CreateListPanel()
{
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
    // Only the contact list's frame shows when the panel first does: the
    // others are not laid out for nothing.
    fraAL->hide();
    fraBL->hide();
    picAll->hide();
}

void frmMain::ConnectControls()
{
    // Enter clicks Log In, the default button; no other button takes it.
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
        connect(b.clean, &QPushButton::clicked, this, [this, list] { CleanList(list); });
        connect(b.selected, &QPushButton::clicked, this, [this, list] { DeleteSelected(list); });
        connect(Box(list), &ListBox::DeleteRequested, this, [this, list] { DeleteSelected(list); });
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
    for (ListBox* box : {lstFL, lstAL, lstBL})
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
    txtEmail->setText(process_->RememberedEmail());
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
    process_->Closing();
    event->accept();
}

// Escape does not close the main window: it has no cancel button.
void frmMain::reject() {}

void frmMain::cmdLogin_Click()
{
    // Surrounding spaces are what a paste brings along; a space or a control
    // byte inside would split the sign-in lines.
    QString email = txtEmail->text();
    while (email.startsWith(QLatin1Char(' ')))
        email.remove(0, 1);
    while (email.endsWith(QLatin1Char(' ')))
        email.chop(1);
    if (email.isEmpty() || txtPassword->text().isEmpty())
        return;
    if (UnusableEmail(email)) {
        MessageBox(QStringLiteral("The e-mail address cannot contain spaces or line breaks."), MsgIcon::Error,
                   MsgButtons::Ok, QStringLiteral("Log In"));
        return;
    }
    txtEmail->setText(email);
    SetStatus(QStringLiteral("Connecting..."));
    txtEmail->setEnabled(false);
    txtPassword->setEnabled(false);
    cmdLogin->setEnabled(false);
    loginEmail_ = email;
    loginPassword_ = txtPassword->text();
    protocol_->LogIn(email);
    lblEmail->setText(email);
}

void frmMain::SetStatus(const QString& text)
{
    const QString caption = QLatin1Char(' ') + text;
    // The download sets the same percentage many times over.
    if (lblProgress->text() == caption)
        return;
    lblProgress->setText(caption);
    emit StatusShown(caption);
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
    // The texts users of this tool have always read, their slips included.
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
            MessageBox(QString::fromUtf8(info.text), MsgIcon::Information, MsgButtons::Ok,
                       QString::fromUtf8(info.title));
            return;
        }
    }
}

void frmMain::cmdLogOut_Click() { process_->RestartApp(); }

platform::MsgAnswer frmMain::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title)
{
    return ui_.MessageBox({text, icon, buttons, title});
}

// ---- The list panel ------------------------------------------------------------

ListBox* frmMain::Box(ListId list) const
{
    ListBox* const boxes[] = {lstFL, lstAL, lstBL};
    return boxes[int(list)];
}

QGroupBox* frmMain::Frame(ListId list) const
{
    QGroupBox* const frames[] = {fraFL, fraAL, fraBL};
    return frames[int(list)];
}

void frmMain::SetCaption(ListId list)
{
    Frame(list)->setTitle(Caption(list, Box(list)->count(), contact_->Store().Collection(list).size()));
}

void frmMain::SortLists()
{
    barIncrement_ = mdlContact::ProgressIncrement(frmProg::kTrackWidth, contact_->AnalysisSize());
    // The window takes no input, closing included, until the boxes are filled.
    setEnabled(false);
    ShowProgressDialog();
    analysis_ = std::make_unique<StaleAnalysis>(contact_->Store(), [this](mdlContact::StaleLists stale) {
        AfterQuestion([this, stale = std::move(stale)]() mutable { ListsSorted(std::move(stale)); });
    });
    progressTimer_.start();
    analysis_->Start();
}

void frmMain::ListsSorted(mdlContact::StaleLists stale)
{
    // This may run inside the job's own call: it goes once that is over.
    if (analysis_)
        analysis_.release()->deleteLater();
    progressTimer_.stop();
    if (protocol_->Ending())
        return;
    for (ListId list : kCleanableLists) {
        Box(list)->Model().SetEntries(std::move(stale[size_t(list)]));
        SetCaption(list);
    }
    progress_.reset();
    setEnabled(true);
    show();
    raise();
    activateWindow();
    ShowLists();
}

void frmMain::ShowProgress()
{
    if (!progress_ && run_ && answersSince_.elapsed() >= kAnswerDialogDelayMs)
        ShowProgressDialog();
    if (!progress_)
        return;
    if (analysis_)
        progress_->SetExamined(analysis_->Examined(), barIncrement_);
    else if (run_)
        progress_->ShowAnswered(run_->Answered(), run_->Total());
}

void frmMain::AfterQuestion(std::function<void()> step)
{
    if (asking_)
        afterQuestion_ = std::move(step);
    else
        step();
}

void frmMain::ShowLists()
{
    fraLogin->hide();
    picAll->move(twips::ToPixelsX(60, this), twips::ToPixelsY(60, this));
    picAll->show();
    SetOuterSizeTwips(kPicAll.width + 160, kPicAll.height + 385);
    optFL->setChecked(true);
    optFL_Click();
}

void frmMain::ShowProgressDialog()
{
    progress_ = std::make_unique<frmProg>([this] { CancelClicked(); }, this);
    progress_->show();
}

void frmMain::CancelClicked()
{
    // The work goes on while the question is up; what finishes meanwhile
    // waits for the answer.
    asking_ = true;
    const MsgAnswer answer = MessageBox(QStringLiteral("Are you sure you want to cancel the process?"),
                                        MsgIcon::Question, MsgButtons::YesNo);
    asking_ = false;
    if (answer == MsgAnswer::Yes) {
        afterQuestion_ = nullptr;
        process_->RestartApp();
        return;
    }
    if (afterQuestion_)
        std::exchange(afterQuestion_, nullptr)();
}

void frmMain::CommandAnswered(int32_t trId, bool refused)
{
    if (run_)
        run_->OnAnswer(trId, refused);
}

void frmMain::Tick()
{
    if (run_)
        run_->Tick();
}

void frmMain::Remove(ListId list, std::vector<int> rows, bool wholeList)
{
    ListBox* box = Box(list);
    std::vector<QByteArray> addresses;
    addresses.reserve(rows.size());
    for (int row : rows)
        addresses.push_back(box->Address(row));
    runList_ = list;
    runRows_ = std::move(rows);
    runWholeList_ = wholeList;
    // A removal counts once the server has made it: the window takes no
    // input until every answer is in.
    setEnabled(false);
    answersSince_.start();
    run_ = std::make_unique<RemovalRun>(*contact_, list, std::move(addresses), [this](RemovalRun::Outcome outcome) {
        if (outcome == RemovalRun::Outcome::Answered)
            AfterQuestion([this] { RemovalsAnswered(); });
    });
    progressTimer_.start();
    run_->Start();
}

void frmMain::RemovalsAnswered()
{
    const std::unique_ptr<RemovalRun> run = std::move(run_);
    progressTimer_.stop();
    answersSince_.invalidate();
    progress_.reset();
    if (protocol_->Ending())
        return;
    setEnabled(true);
    const ListId list = runList_;
    ListBox* box = Box(list);
    const bool everyOne = runWholeList_ && run->RefusedCount() == 0;
    if (everyOne) {
        Frame(list)->setTitle(Caption(list, 0, contact_->Store().Collection(list).size()));
    } else {
        // The refused entries stay; the others leave the box in one change.
        std::vector<int> made;
        made.reserve(runRows_.size());
        for (size_t i = 0; i < runRows_.size(); ++i) {
            if (!run->Refused()[i])
                made.push_back(runRows_[i]);
        }
        box->Model().RemoveRows(made);
        SetCaption(list);
    }
    const ListTexts& texts = Texts(list);
    MessageBox(Removed(runWholeList_ ? texts.cleanResult : texts.selectionResult, run->Made(), run->RefusedCount()),
               MsgIcon::None, MsgButtons::Ok, QStringLiteral("Done"));
    if (protocol_->Ending())
        return;
    if (everyOne)
        box->Model().Clear();
    if (list == ListId::FL)
        protocol_->EndSession(endings::ContactListChanged());
}

void frmMain::CleanList(ListId list)
{
    const int count = Box(list)->count();
    if (count == 0 || run_)
        return;
    // The question runs the event loop: the session may end while it is up.
    if (MessageBox(QString::fromLatin1(Texts(list).cleanQuestion), MsgIcon::Question, MsgButtons::YesNo,
                   QStringLiteral("Clean List?")) != MsgAnswer::Yes ||
        protocol_->Ending())
        return;
    std::vector<int> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows[size_t(i)] = i;
    Remove(list, std::move(rows), true);
}

void frmMain::DeleteSelected(ListId list)
{
    if (run_ || !isEnabled())
        return;
    // The removals go out in the box's order.
    std::vector<int> rows = Box(list)->SelectedRows();
    if (rows.empty())
        return;
    Remove(list, std::move(rows), false);
}
