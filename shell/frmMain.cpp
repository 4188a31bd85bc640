// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/frmMain.h"

#include "lists/frmProg.h"
#include "session/Wire.h"
#include "shell/ListBox.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <utility>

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

// What tells the three lists apart on the list panel, in twips where it is
// geometry. The texts are the ones users of this tool have always seen, their
// slips ("forward list", "bock list", "se there") included.
struct ListTraits {
    const char* name;  // the option's and the frame's caption, and List Info's title
    const char* option;
    twips::Rect optionRect;
    const char* frame;
    const char* box;
    const char* boxName;  // what a screen reader calls the box
    const char* strip;    // the buttons' container
    const char* stripName;
    twips::Rect stripRect;
    const char* clean;
    const char* cleanCaption;
    twips::Rect cleanRect;
    const char* selected;
    twips::Rect selectedRect;
    const char* cleanQuestion;
    const char* cleanResult;
    const char* selectionResult;
    const char* info;  // List Info: the description, CR LF, a remark
};

const ListTraits kLists[] = {
    {"Contact List", "optFL", {60, 120, 1275, 255}, "fraFL", "lstFL", "Stale contact-list entries", "Picture1_0",
     "Contact list actions", {60, 1800, 3675, 675}, "cmdFL", "Clean contact list", {60, 180, 2175, 435}, "cmdFLSel",
     {2280, 180, 1395, 435}, "Are you sure you want to delete these contacts from your contact list?",
     "The forward list has been cleaned.", "The selected items have been deleted from the contact list.",
     "This is the list of people who you have on your contact list, but who don't have you on their contact lists anymore.\r\n"
     "These users are also called to as \"Fake Friends\", because they will never talk to you, but they don't mind u talking to them."},
    {"Allow List", "optAL", {60, 450, 1035, 255}, "fraAL", "lstAL", "Stale allow-list entries", "Picture1_1",
     "Allow list actions", {120, 1860, 3615, 615}, "cmdAL", "Clean allow list", {0, 120, 2175, 435}, "cmdALSel",
     {2220, 120, 1395, 435}, "Are you sure you want to delete them from your allow list?",
     "The allow list has been cleaned.", "The selected items have been deleted from the allow list.",
     "This is the list of people who are allowed to see you online, but who don't have you on their contact lists, and who you don't have on yours.\r\n"
     "Why allowing them to see you online, when they don't even have you on their list?"},
    {"Block List", "optBL", {60, 780, 1095, 255}, "fraBL", "lstBL", "Stale block-list entries", "Picture1_2",
     "Block list actions", {120, 1860, 3615, 555}, "cmdBL", "Clean block list", {0, 120, 2175, 435}, "cmdBLSel",
     {2220, 120, 1395, 435}, "Are you sure you want to delete them from your block list?",
     "The block list has been cleaned.", "The selected items have been deleted from the block list.",
     "This is the list of people that are on your bock list, but that you have deleted and who don't have you on their contact list anymore.\r\n"
     "If you're not on their contact list anymore, they can't talk to you, se there is no point in blocking them, is there?"},
};

const ListTraits& Traits(ListId list) { return kLists[size_t(list)]; }

// The three list frames lie on top of each other; so do their boxes.
constexpr twips::Rect kListFrame{3240, 0, 3855, 2535};
constexpr twips::Rect kListBox{120, 240, 3615, 1680};

QString Caption(ListId list, qsizetype stale, qsizetype size)
{
    return QString::fromLatin1(Traits(list).name) + QStringLiteral(" (") + QString::number(stale) +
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

}  // namespace

frmMain::frmMain(platform::Ui& ui, const QString& rememberedEmail, Requests requests)
    : QDialog(nullptr), ui_(ui), requests_(std::move(requests))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(platform::kWindowCaption));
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
    CreateLoginPanel();
    CreateListPanel();
    ConnectControls();
    SetOuterSizeTwips(4815, 2160);
    txtEmail->setText(rememberedEmail);
    SetFocusOrder(!rememberedEmail.isEmpty());
}

frmMain::~frmMain() = default;

void frmMain::StopWork() { progress_.reset(); }

void frmMain::CreateLoginPanel()
{
    using twips::Place;
    using twips::PlaceAutoSized;
    fraLogin = Make<QGroupBox>(this, "fraLogin", QStringLiteral("Login Information"));
    Place(fraLogin, {60, 60, 4575, 1515});
    Label1 = Make<QLabel>(fraLogin, "Label1", QStringLiteral("Email:"));
    PlaceAutoSized(Label1, 120, 360);
    txtEmail = Make<QLineEdit>(fraLogin, "txtEmail", {}, QStringLiteral("Email"));
    Place(txtEmail, {660, 300, 2535, 285});
    Label2 = Make<QLabel>(fraLogin, "Label2", QStringLiteral("Pass:"));
    PlaceAutoSized(Label2, 120, 705);
    txtPassword = MakePasswordField();
    cmdLogin = Make<QPushButton>(fraLogin, "cmdLogin", QStringLiteral("Log In"));
    Place(cmdLogin, {3300, 300, 1035, 675});
    cmdLogin->setDefault(true);
    lblProgress = Make<QLabel>(fraLogin, "lblProgress",
                               QStringLiteral(" Enter account information and click \"Log In\""));
    Place(lblProgress, {120, 1080, 4275, 315});
    lblProgress->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblProgress->setLineWidth(1);
    lblProgress->setAutoFillBackground(true);
    QPalette palette = lblProgress->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    lblProgress->setPalette(palette);
    Label1->setBuddy(txtEmail);
}

QLineEdit* frmMain::MakePasswordField()
{
    auto* field = Make<QLineEdit>(fraLogin, "txtPassword", {}, QStringLiteral("Password"));
    twips::Place(field, {660, 660, 2535, 285});
    field->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", as on the desktop this tool comes from.
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Label2->setBuddy(field);
    return field;
}

void frmMain::ReplacePasswordField()
{
    // A line edit keeps every typed character in its edit history, which
    // neither clear() nor setText() gives back: the field that was typed in
    // goes, with all it holds. The new one shows as many masked characters
    // and holds none of the password.
    QLineEdit* typed = std::exchange(txtPassword, MakePasswordField());
    txtPassword->setText(QString(typed->text().size(), QLatin1Char('*')));
    txtPassword->setEnabled(typed->isEnabled());
    setTabOrder(txtEmail, txtPassword);
    setTabOrder(txtPassword, cmdLogin);
    txtPassword->show();
    typed->hide();
    typed->setObjectName(QString());
    // Log In may come from a key the old field is still handling.
    typed->deleteLater();
}

void frmMain::CreateListPanel()
{
    using twips::Place;
    picAll = Make<QWidget>(this, "picAll", {}, QStringLiteral("Lists"));
    Place(picAll, kPicAll);
    Frame2 = Make<QGroupBox>(picAll, "Frame2", QStringLiteral("Cleaning Lists For"));
    Place(Frame2, {0, 0, 3135, 555});
    lblEmail = Make<QLabel>(Frame2, "lblEmail");
    Place(lblEmail, {60, 240, 3015, 195});
    lblEmail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fraLists = Make<QGroupBox>(picAll, "fraLists", QStringLiteral("Select List To Clean"));
    Place(fraLists, {0, 660, 3135, 1335});
    Picture2 = Make<QWidget>(fraLists, "Picture2", {}, QStringLiteral("List selector"));
    Place(Picture2, {60, 180, 3015, 1035});
    for (ListId list : kCleanableLists) {
        const ListTraits& traits = Traits(list);
        const QString name = QString::fromLatin1(traits.name);
        ListPanel& panel = lists_[size_t(list)];
        panel.option = Make<QRadioButton>(Picture2, traits.option, name);
        Place(panel.option, traits.optionRect);
        panel.frame = Make<QGroupBox>(picAll, traits.frame, name);
        Place(panel.frame, kListFrame);
        panel.box = Make<ListBox>(panel.frame, traits.box, {}, QString::fromLatin1(traits.boxName));
        Place(panel.box, kListBox);
        panel.strip = Make<QWidget>(panel.frame, traits.strip, {}, QString::fromLatin1(traits.stripName));
        Place(panel.strip, traits.stripRect);
        panel.clean = Make<QPushButton>(panel.strip, traits.clean, QString::fromLatin1(traits.cleanCaption));
        Place(panel.clean, traits.cleanRect);
        panel.selected = Make<QPushButton>(panel.strip, traits.selected, QStringLiteral("Delete Selected"));
        Place(panel.selected, traits.selectedRect);
        // The button strip overlaps the foot of the list box; keep the box whole.
        panel.box->raise();
        // Only the contact list's frame shows when the panel first does: the
        // others are not laid out for nothing.
        panel.frame->setVisible(list == ListId::FL);
    }
    Panel(ListId::FL).option->setChecked(true);
    cmdInfo = Make<QPushButton>(Picture2, "cmdInfo", QStringLiteral("List Info"));
    Place(cmdInfo, {1860, 600, 1095, 435});
    cmdLogOut = Make<QPushButton>(picAll, "cmdLogOut", QStringLiteral("Log Out"));
    Place(cmdLogOut, {0, 2100, 3135, 375});
    picAll->hide();
}

void frmMain::ConnectControls()
{
    // Enter clicks Log In, the default button; no other button takes it.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(button == cmdLogin);

    connect(cmdLogin, &QPushButton::clicked, this, &frmMain::cmdLogin_Click);
    connect(txtEmail, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (requests_.emailTyped)
            requests_.emailTyped(text);
    });
    connect(cmdInfo, &QPushButton::clicked, this, &frmMain::cmdInfo_Click);
    connect(cmdLogOut, &QPushButton::clicked, this, &frmMain::cmdLogOut_Click);
    for (ListId list : kCleanableLists) {
        const ListPanel& panel = Panel(list);
        QRadioButton* option = panel.option;
        // Tab reaches only the selected option; arrow keys move between them.
        // A narrow gap after the round mark keeps the captions whole at their set widths.
        option->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option, [option](bool checked) {
            option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
        connect(option, &QRadioButton::clicked, this, [this, list] { SelectList(list); });
        connect(panel.clean, &QPushButton::clicked, this, [this, list] { CleanList(list); });
        connect(panel.selected, &QPushButton::clicked, this, [this, list] { DeleteSelected(list); });
        connect(panel.box, &ListBox::DeleteRequested, this, [this, list] { DeleteSelected(list); });
    }
}

void frmMain::SetFocusOrder(bool passwordFirst)
{
    // Hidden controls and unselected option buttons drop out of the order by themselves.
    std::vector<QWidget*> order{passwordFirst ? txtPassword : txtEmail, passwordFirst ? txtEmail : txtPassword,
                                cmdLogin};
    for (const ListPanel& panel : lists_)
        order.insert(order.end(), {panel.box, panel.clean, panel.selected});
    for (const ListPanel& panel : lists_)
        order.push_back(panel.option);
    order.insert(order.end(), {cmdInfo, cmdLogOut});
    for (size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    order[0]->setFocus();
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
    if (requests_.closing)
        requests_.closing();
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
    lblEmail->setText(email);
    // The credentials go to the sign-in once; the window keeps no copy.
    if (requests_.logIn)
        requests_.logIn(email, txtPassword->text());
    ReplacePasswordField();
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

void frmMain::SelectList(ListId list)
{
    Panel(list).frame->show();
    // The others, from the last to the first.
    for (auto other = std::rbegin(kCleanableLists); other != std::rend(kCleanableLists); ++other) {
        if (*other != list)
            Panel(*other).frame->hide();
    }
}

void frmMain::optFL_Click() { SelectList(ListId::FL); }

void frmMain::cmdInfo_Click()
{
    for (ListId list : kCleanableLists) {
        if (Panel(list).option->isChecked()) {
            MessageBox(QString::fromUtf8(Traits(list).info), MsgIcon::Information, MsgButtons::Ok,
                       QString::fromLatin1(Traits(list).name));
            return;
        }
    }
}

void frmMain::cmdLogOut_Click()
{
    if (requests_.restart)
        requests_.restart();
}

platform::MsgAnswer frmMain::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title)
{
    return ui_.MessageBox({text, icon, buttons, title});
}

// ---- The list panel ------------------------------------------------------------

ListBox* frmMain::Box(ListId list) const { return Panel(list).box; }

QGroupBox* frmMain::Frame(ListId list) const { return Panel(list).frame; }

void frmMain::SetCaption(ListId list, qsizetype stale, qsizetype size)
{
    Frame(list)->setTitle(Caption(list, stale, size));
}

void frmMain::ShowAnalysisProgress(qint64 total)
{
    // The window takes no input, closing included, until the boxes are filled.
    setEnabled(false);
    ShowProgressDialog();
    progress_->SetTotal(total);
}

void frmMain::ShowExamined(qint64 examined)
{
    if (progress_)
        progress_->SetExamined(examined);
}

void frmMain::ShowStaleEntries(Cleaning::StaleFound found)
{
    for (ListId list : kCleanableLists) {
        std::vector<RecordNo>& stale = found.stale[size_t(list)];
        const qsizetype count = qsizetype(stale.size());
        Box(list)->Model().SetEntries(*found.store, std::move(stale));
        SetCaption(list, count, found.listSizes[size_t(list)]);
    }
    progress_.reset();
    setEnabled(true);
    show();
    raise();
    activateWindow();
    ShowLists();
}

void frmMain::ShowLists()
{
    fraLogin->hide();
    // Nobody sees the password field any more.
    txtPassword->clear();
    picAll->move(twips::ToPixelsX(60, this), twips::ToPixelsY(60, this));
    picAll->show();
    SetOuterSizeTwips(kPicAll.width + 160, kPicAll.height + 385);
    Panel(ListId::FL).option->setChecked(true);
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
    if (requests_.holdOutcomes)
        requests_.holdOutcomes(true);
    const MsgAnswer answer = MessageBox(QStringLiteral("Are you sure you want to cancel the process?"),
                                        MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgAnswer::Yes) {
        if (requests_.restart)
            requests_.restart();
        return;
    }
    if (requests_.holdOutcomes)
        requests_.holdOutcomes(false);
}

void frmMain::ShowRemovalsStarted()
{
    // A removal counts once the server has made it: the window takes no
    // input until every answer is in.
    setEnabled(false);
}

void frmMain::ShowAnswered(qsizetype answered, qsizetype total)
{
    if (!progress_)
        ShowProgressDialog();
    progress_->ShowAnswered(answered, total);
}

void frmMain::ShowRemovalsAnswered(const Cleaning::RunOver& run)
{
    progress_.reset();
    setEnabled(true);
    if (run.everyOne) {
        // The entries leave the box once "Done" has been read.
        SetCaption(run.list, 0, run.listSize);
    } else {
        // The refused entries stay; the others leave the box in one change.
        Box(run.list)->Model().RemoveRows(run.removedRows);
        SetCaption(run.list, Box(run.list)->count(), run.listSize);
    }
    const ListTraits& traits = Traits(run.list);
    MessageBox(Removed(run.wholeList ? traits.cleanResult : traits.selectionResult, run.made, run.refused), MsgIcon::None,
               MsgButtons::Ok, QStringLiteral("Done"));
}

void frmMain::EmptyList(ListId list) { Box(list)->Model().Clear(); }

void frmMain::CleanList(ListId list)
{
    ListBox* box = Box(list);
    const int count = box->count();
    if (count == 0 || !isEnabled())
        return;
    if (MessageBox(QString::fromLatin1(Traits(list).cleanQuestion), MsgIcon::Question, MsgButtons::YesNo,
                   QStringLiteral("Clean List?")) != MsgAnswer::Yes)
        return;
    std::vector<Cleaning::Removal> removals;
    removals.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        removals.push_back({row, box->Record(row)});
    if (requests_.remove)
        requests_.remove(list, std::move(removals), true);
}

void frmMain::DeleteSelected(ListId list)
{
    if (!isEnabled())
        return;
    ListBox* box = Box(list);
    // The removals go out in the box's order.
    const std::vector<int> rows = box->SelectedRows();
    if (rows.empty())
        return;
    std::vector<Cleaning::Removal> removals;
    removals.reserve(rows.size());
    for (int row : rows)
        removals.push_back({row, box->Record(row)});
    if (requests_.remove)
        requests_.remove(list, std::move(removals), false);
}
