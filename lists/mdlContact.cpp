#include "lists/mdlContact.h"

#include "lists/AddressItem.h"
#include "lists/frmProg.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QGroupBox>
#include <QListWidget>
#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// What tells the three lists apart in the analysis and the cleaning.
struct ListTexts {
    const char* code;
    const char* captionName;  // "Contact List", as in "Contact List (5/12)"
    const char* cleanQuestion;
    const char* cleanResult;
    const char* selectionResult;
};

const ListTexts& Texts(ListId list)
{
    static const ListTexts texts[] = {
        {"FL", "Contact List", "Are you sure you want to delete these contacts from your contact list?",
         "The forward list has been cleaned.", "The selected items have been deleted from the contact list."},
        {"AL", "Allow List", "Are you sure you want to delete them from your allow list?",
         "The allow list has been cleaned.", "The selected items have been deleted from the allow list."},
        {"BL", "Block List", "Are you sure you want to delete them from your block list?",
         "The block list has been cleaned.", "The selected items have been deleted from the block list."},
    };
    return texts[int(list)];
}

QString Caption(ListId list, qsizetype stale, size_t size)
{
    return QString::fromLatin1(Texts(list).captionName) + QStringLiteral(" (") + QString::number(stale) +
           QLatin1Char('/') + QString::number(size) + QLatin1Char(')');
}

}  // namespace

QByteArray AddressSet::Key(const QByteArray& address)
{
    for (const char c : address) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Decoding text that is not UTF-8 would turn every bad byte into
            // the same replacement character and make different addresses
            // equal: such an address keeps its bytes, ASCII letters folded.
            if (!QByteArrayView(address).isValidUtf8())
                return address.toLower();
            return QString::fromUtf8(address).toCaseFolded().toUtf8();
        }
    }
    return address.toLower();
}

void ContactStore::File(const QByteArray& address, uint8_t flags)
{
    if (flags & kForward) {
        colFL.push_back(address);
        FLAddresses.Add(address);
    }
    if (flags & kAllow)
        colAL.push_back(address);
    if (flags & kBlock)
        colBL.push_back(address);
    if (flags & kReverse)
        RLAddresses.Add(address);
}

const std::vector<QByteArray>& ContactStore::Collection(ListId list) const
{
    const std::vector<QByteArray>* const collections[] = {&colFL, &colAL, &colBL};
    return *collections[int(list)];
}

mdlContact::mdlContact(App& app) : app_(app) {}
mdlContact::~mdlContact() = default;

QListWidget* mdlContact::Box(ListId list) const
{
    frmMain& form = app_.Main();
    QListWidget* const boxes[] = {form.lstFL, form.lstAL, form.lstBL};
    return boxes[int(list)];
}

QGroupBox* mdlContact::Frame(ListId list) const
{
    frmMain& form = app_.Main();
    QGroupBox* const frames[] = {form.fraFL, form.fraAL, form.fraBL};
    return frames[int(list)];
}

void mdlContact::OnSyn(const Fields& fields)
{
    // The store is filled once per process; a second announcement would
    // break what the first one started.
    if (store_.Sized() || fields.size() < 4)
        return;
    if (fields[3] == "0") {
        app_.Process().EndSession({QStringLiteral("You have no contacts! Your lists are as clean as they get :)"),
                                   MsgIcon::None, MsgButtons::Ok, {}});
        return;
    }
    int64_t total = 0;
    if (!ParseDecimal(fields[3], std::numeric_limits<int32_t>::max(), &total) || total == 0)
        return;
    store_.Announced = int32_t(total);
    store_.Contacts.clear();
    // Records are made as they arrive: the announced number is the server's word only.
    store_.Contacts.reserve(size_t(std::min<int64_t>(total, 1 << 16)));
    shownPercent_ = 0;
    app_.Process().SetStatus(QStringLiteral("Receiving Lists: 0%"));
}

int mdlContact::ReceivedPercent(int32_t n, int32_t total)
{
    const double quotient = double(n) / double(total);
    return int(std::floor(quotient * 100.0));
}

void mdlContact::OnLst(const Fields& fields)
{
    if (!store_.Sized() || store_.ContactsReceived >= store_.Announced)
        return;
    const int32_t n = ++store_.ContactsReceived;
    // The text changes at most a hundred times however long the list is.
    const int percent = ReceivedPercent(n, store_.Announced);
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        app_.Process().SetStatus(QStringLiteral("Receiving Lists: ") + QString::number(percent) + QLatin1Char('%'));
    }
    clsContact& contact = store_.Contacts.emplace_back(store_);
    // A malformed record still counts, so that the download ends where the
    // server said it would, but is filed nowhere: it is never shown and never
    // named in a removal. An address with a control byte could end the
    // removal's command line early.
    uint8_t flags = 0;
    const bool wellFormed = fields.size() >= 4 && !fields[1].isEmpty() && !HasControlByte(fields[1]) &&
                            clsContact::ParseFlags(fields[3], &flags);
    if (wellFormed) {
        // The address first: setting the flags files the address the record holds.
        contact.SetEmail(fields[1].toByteArray());
        contact.SetLists(fields[3]);
    }
    if (n == store_.Announced)
        presenceSent_ = app_.Protocol().SendCommand("CHG", "HDN");
}

void mdlContact::OnPresenceConfirmed()
{
    // Only the reply to our own presence change starts the analysis, and only
    // once a process: a second run would show every entry twice.
    if (!presenceSent_ || analysisStarted_)
        return;
    analysisStarted_ = true;
    app_.Protocol().StopSilenceWatch();
    app_.Process().SetStatus(QStringLiteral("Login completed! Sorting Lists..."));
    SortLists();
    if (!app_.Process().Running())
        return;
    app_.Process().ShowLists();
}

int32_t mdlContact::ProgressStep(int trackWidthTwips, qint64 total)
{
    if (total <= 0)
        return 0;
    // Halfway cases go to the even neighbour.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double step = std::nearbyint(double(trackWidthTwips - 200) / double(total));
    std::fesetround(previous);
    return int32_t(step);
}

double mdlContact::ProgressIncrement(int trackWidthTwips, qint64 total)
{
    const int32_t step = ProgressStep(trackWidthTwips, total);
    if (step != 0 || total <= 0)
        return step;
    return double(trackWidthTwips - 200) / double(total);
}

void mdlContact::SortLists()
{
    const qint64 total = qint64(store_.colFL.size()) + qint64(store_.colAL.size()) + qint64(store_.colBL.size());
    const double increment = ProgressIncrement(frmProg::kTrackWidth, total);
    frmMain& form = app_.Main();
    form.setEnabled(false);
    auto progress = std::make_unique<frmProg>(app_, &form);
    progress->show();

    for (ListId list : {ListId::FL, ListId::AL, ListId::BL}) {
        if (!SortPass(list, *progress, increment))
            return;
    }

    progress.reset();
    form.setEnabled(true);
    form.show();
    form.raise();
    form.activateWindow();
}

bool mdlContact::SortPass(ListId list, frmProg& progress, double increment)
{
    const std::vector<QByteArray>& source = store_.Collection(list);
    QListWidget* box = Box(list);
    // The stale entries go into the box after the pass, not one by one: every
    // insert schedules a layout of the whole list, which the next yield would
    // run, making the pass quadratic. The box is out of sight meanwhile (the
    // panel shows only when the analysis is over), so nothing visible changes.
    std::vector<std::unique_ptr<AddressItem>> stale;
    for (size_t i = 0; i < source.size(); ++i) {
        const QByteArray& address = source[i];
        const bool isStale = list == ListId::FL
                                 ? !store_.RLAddresses.Contains(address)
                                 : !store_.RLAddresses.Contains(address) && !store_.FLAddresses.Contains(address);
        if (isStale)
            stale.push_back(std::make_unique<AddressItem>(address));
        progress.Widen(increment);
        if (!app_.Yield())
            return false;
    }
    for (std::unique_ptr<AddressItem>& item : stale)
        box->addItem(item.release());
    Frame(list)->setTitle(Caption(list, box->count(), source.size()));
    return true;
}

void mdlContact::CancelClicked()
{
    if (app_.MessageBox(QStringLiteral("Are you sure you want to cancel the process?"), MsgIcon::Question,
                        MsgButtons::YesNo) == MsgAnswer::Yes)
        app_.Process().RestartApp();
}

bool mdlContact::RemoveContact(const QByteArray& address, const QByteArray& listCode)
{
    return app_.Protocol().SendCommand("REM", listCode + ' ' + address);
}

namespace {

void ContactListChanged(App& app)
{
    app.Process().EndSession({QStringLiteral("You have made changes to your Contact List. For the program to work more "
                                             "efficiently, it is recommended that you download your lists again."),
                              MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Contact List Changes")});
}

QString Removed(const char* result, qsizetype count)
{
    return QString::fromLatin1(result) + QStringLiteral("\r\n\r\n") + QString::number(count) +
           QStringLiteral(" users have been removed.");
}

}  // namespace

void mdlContact::CleanList(ListId list)
{
    const ListTexts& texts = Texts(list);
    QListWidget* box = Box(list);
    const int count = box->count();
    if (count == 0)
        return;
    // The question runs the event loop: the session may end while it is up.
    if (app_.MessageBox(QString::fromLatin1(texts.cleanQuestion), MsgIcon::Question, MsgButtons::YesNo,
                        QStringLiteral("Clean List?")) != MsgAnswer::Yes ||
        !app_.Process().Running())
        return;
    // The first removal that cannot go out ends the session; nothing may then
    // claim that the list was cleaned.
    for (int i = 0; i < count; ++i) {
        if (!RemoveContact(AddressItem::AddressOf(box->item(i)), texts.code))
            return;
    }
    Frame(list)->setTitle(Caption(list, 0, store_.Collection(list).size()));
    app_.MessageBox(Removed(texts.cleanResult, box->count()), MsgIcon::None, MsgButtons::Ok, QStringLiteral("Done"));
    if (!app_.Process().Running())
        return;
    box->clear();
    if (list == ListId::FL)
        ContactListChanged(app_);
}

void mdlContact::DeleteSelected(ListId list)
{
    const ListTexts& texts = Texts(list);
    QListWidget* box = Box(list);
    const qsizetype selected = box->selectionModel()->selectedRows().size();
    if (selected == 0)
        return;
    const int bound = box->count();
    qsizetype removed = 0;
    // After a removal the same index holds the entry that followed, so it is
    // examined again; the walk ends with the last selected entry.
    for (int j = 0; j < bound && j < box->count();) {
        QListWidgetItem* item = box->item(j);
        if (!item->isSelected()) {
            ++j;
            continue;
        }
        if (!RemoveContact(AddressItem::AddressOf(item), texts.code))
            return;
        ++removed;
        delete box->takeItem(j);
        if (removed == selected)
            break;
    }
    Frame(list)->setTitle(Caption(list, box->count(), store_.Collection(list).size()));
    app_.MessageBox(Removed(texts.selectionResult, selected), MsgIcon::None, MsgButtons::Ok, QStringLiteral("Done"));
    if (list == ListId::FL && app_.Process().Running())
        ContactListChanged(app_);
}
