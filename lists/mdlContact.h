// The contact store, the stale-entry analysis and the removal of entries.
#pragma once

#include "lists/clsContact.h"

#include <QByteArray>
#include "session/mdlProtocol.h"
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

class App;
class QGroupBox;
class QListWidget;
class frmProg;

// The bits of a record's flag byte.
enum ListFlag : uint8_t { kForward = 1, kAllow = 2, kBlock = 4, kReverse = 8 };

// The three lists that can be cleaned.
enum class ListId { FL, AL, BL };

// A set of addresses; membership compares whole addresses, ignoring letter case.
class AddressSet {
public:
    void Add(const QByteArray& address) { keys_.insert(Key(address)); }
    bool Contains(const QByteArray& address) const { return keys_.contains(Key(address)); }
    qsizetype Size() const { return keys_.size(); }

private:
    // The address with its letters folded: ASCII directly on the bytes, other
    // UTF-8 text through Unicode case folding; bytes that are not UTF-8 are
    // compared as they are, with only their ASCII letters folded.
    static QByteArray Key(const QByteArray& address);
    QSet<QByteArray> keys_;
};

// Filled once per process by the list download, read afterwards.
class ContactStore {
public:
    // Records 1 to N live at Contacts[0] to Contacts[N - 1].
    std::vector<clsContact> Contacts;
    int32_t Announced = 0;  // N, from the SYN line; 0 until it came
    int32_t ContactsReceived = 0;
    std::vector<QByteArray> colFL, colAL, colBL;
    AddressSet FLAddresses, RLAddresses;

    bool Sized() const { return Announced > 0; }

    // Files an address into the lists whose bits are set.
    void File(const QByteArray& address, uint8_t flags);
    const std::vector<QByteArray>& Collection(ListId list) const;
};

class mdlContact {
public:
    explicit mdlContact(App& app);
    ~mdlContact();

    ContactStore& Store() { return store_; }

    // Server lines.
    void OnSyn(const Fields& fields);
    void OnLst(const Fields& fields);
    void OnPresenceConfirmed();

    // Fills the three list boxes with the stale entries, under the progress dialog.
    void SortLists();
    // The progress dialog's Cancel.
    void CancelClicked();

    // The list panel's buttons.
    void CleanList(ListId list);
    void DeleteSelected(ListId list);
    // False when the command could not go out: the session is then ending.
    [[nodiscard]] bool RemoveContact(const QByteArray& address, const QByteArray& listCode);

    // The progress step in twips: (trackWidth - 200) / total, rounded half to even.
    static int32_t ProgressStep(int trackWidthTwips, qint64 total);
    // What the bar grows by per examined entry: the step, or the exact
    // fraction where the step rounds to 0, so that a long analysis still
    // fills the track.
    static double ProgressIncrement(int trackWidthTwips, qint64 total);
    // The percentage after record n of N, as the status line shows it.
    static int ReceivedPercent(int32_t n, int32_t total);

    QListWidget* Box(ListId list) const;
    QGroupBox* Frame(ListId list) const;

private:
    bool SortPass(ListId list, frmProg& progress, double increment);

    App& app_;
    ContactStore store_;
    bool presenceSent_ = false;  // CHG HDN went out; its reply starts the analysis
    bool analysisStarted_ = false;
    int shownPercent_ = -1;  // the download's last percentage on the status line
};
