// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/ListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// The row that stands for a row about to be removed: itself if it stays, else
// the first row after its run, else the last row before it; -1 when none stays.
int KeptNear(const std::vector<int>& removed, int row, int count)
{
    auto at = std::lower_bound(removed.begin(), removed.end(), row);
    if (at == removed.end() || *at != row)
        return row;
    int after = row;
    for (auto next = at; next != removed.end() && *next == after; ++next)
        ++after;
    if (after < count)
        return after;
    while (at != removed.begin() && *(at - 1) == *at - 1)
        --at;
    return *at - 1;
}

}  // namespace

int AddressListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    // The text is made when it is shown or read out, never held.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromUtf8(store_->Address(entries_[Slot(index.row())]));
    return {};
}

void AddressListModel::SetEntries(const ContactStore& store, std::vector<RecordNo> sorted)
{
    beginResetModel();
    store_ = &store;
    entries_ = std::move(sorted);
    endResetModel();
}

void AddressListModel::RemoveRows(const std::vector<int>& rows)
{
    const int count = Count();
    if (std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<int>()) != rows.end() ||
        (!rows.empty() && (rows.front() < 0 || rows.back() >= count))) {
        // The runs below need each row once, in order, and in the list.
        std::vector<int> fixed;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(fixed),
                     [count](int row) { return row >= 0 && row < count; });
        std::sort(fixed.begin(), fixed.end());
        fixed.erase(std::unique(fixed.begin(), fixed.end()), fixed.end());
        RemoveRows(fixed);
        return;
    }
    if (rows.empty())
        return;
    emit AboutToRemove(rows);
    // Views hear of the removal run by run, the bottom run first, so that the
    // runs still to come keep their row numbers. Between each begin and end
    // the model must already read as it will after that run. Erasing each run
    // from the vector would do that, but would move every entry below the run
    // once per run: quadratic when every other row of a long list goes.
    // Instead a gap of spent slots opens at the bottom run and climbs with
    // each run, and Slot() steps over it: the kept entries between two runs
    // move once, across the gap, and one erase closes it at the end.
    gapAt_ = entries_.size();
    gapSize_ = 0;
    for (size_t end = rows.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
            --begin;
        const size_t first = size_t(rows[begin]);
        const size_t last = size_t(rows[end - 1]);
        beginRemoveRows({}, int(first), int(last));
        // The entries between this run and the gap go below the gap; the
        // run's own entries become part of it.
        std::move_backward(entries_.begin() + ptrdiff_t(last + 1), entries_.begin() + ptrdiff_t(gapAt_),
                           entries_.begin() + ptrdiff_t(gapAt_ + gapSize_));
        gapSize_ += last - first + 1;
        gapAt_ = first;
        endRemoveRows();
        end = begin;
    }
    entries_.erase(entries_.begin() + ptrdiff_t(gapAt_), entries_.begin() + ptrdiff_t(gapAt_ + gapSize_));
    gapAt_ = 0;
    gapSize_ = 0;
    emit Removed();
}

void AddressListModel::Clear()
{
    beginResetModel();
    entries_.clear();
    entries_.shrink_to_fit();
    endResetModel();
}

ListBox::ListBox(QWidget* parent) : QListView(parent), model_(this)
{
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    // A long list is laid out in slices from the event loop, so that
    // showing it never holds the window up.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(&model_, &AddressListModel::AboutToRemove, this, &ListBox::KeepPlace);
    connect(&model_, &AddressListModel::Removed, this, &ListBox::RestorePlace);
}

void ListBox::KeepPlace(const std::vector<int>& rows)
{
    const int count = model_.Count();
    // The entry at the top stays at the top; if it goes, the one that takes
    // its place does.
    const QModelIndex top = indexAt(QPoint(0, 0));
    topEntry_ = top.isValid() ? QPersistentModelIndex(model_.index(KeptNear(rows, top.row(), count)))
                              : QPersistentModelIndex();

    // The chosen rows that stay, numbered as they will be. Left in the
    // selection, they would be split and renumbered at each run's removal,
    // every chosen range each time.
    keptSelection_.clear();
    size_t below = 0;  // removed rows above the chosen one
    for (int row : SelectedRows()) {
        while (below < rows.size() && rows[below] < row)
            ++below;
        if (below < rows.size() && rows[below] == row)
            continue;
        const int now = row - int(below);
        if (!keptSelection_.empty() && keptSelection_.back().second + 1 == now)
            keptSelection_.back().second = now;
        else
            keptSelection_.emplace_back(now, now);
    }
    selectionModel()->clearSelection();

    // Left to itself, the selection model gives the focus of a removed entry
    // to the one above its run, and the box scrolls to it. The entry that
    // moves up into its place takes it instead, and the box stays put.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const int heir = KeptNear(rows, current.row(), count);
        if (heir != current.row()) {
            const bool scrolls = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(heir < 0 ? QModelIndex() : model_.index(heir),
                                              QItemSelectionModel::NoUpdate);
            setAutoScroll(scrolls);
        }
    }
}

void ListBox::RestorePlace()
{
    if (!keptSelection_.empty()) {
        QItemSelection kept;
        for (const auto& [first, last] : keptSelection_)
            kept.select(model_.index(first), model_.index(last));
        keptSelection_.clear();
        selectionModel()->select(kept, QItemSelectionModel::Select);
    }
    ScrollToTopEntry();
}

void ListBox::ScrollToTopEntry()
{
    // A long list is laid out again in slices: until the slice that holds the
    // entry is laid out, it has no place yet, and updateGeometries() comes back.
    if (topEntry_.isValid() && visualRect(topEntry_).isValid()) {
        scrollTo(topEntry_, QAbstractItemView::PositionAtTop);
        topEntry_ = QPersistentModelIndex();
    }
}

void ListBox::updateGeometries()
{
    QListView::updateGeometries();
    ScrollToTopEntry();
}

QString ListBox::text(int row) const { return model_.data(model_.index(row), Qt::DisplayRole).toString(); }

bool ListBox::IsSelected(int row) const { return selectionModel()->isRowSelected(row, {}); }

void ListBox::SetSelected(int row, bool selected)
{
    selectionModel()->select(model_.index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

std::vector<int> ListBox::SelectedRows() const
{
    std::vector<int> rows;
    // Ranges, not one index per row: a selection of every entry stays cheap.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListBox::SelectedCount() const { return int(SelectedRows().size()); }

void ListBox::CopySelected() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    QString copied;
    for (int row : rows) {
        copied += text(row);
        copied += QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(copied);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelected();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
        event->accept();
        emit DeleteRequested();
        return;
    }
    // Ctrl+A chooses every entry, as extended selection has it.
    QListView::keyPressEvent(event);
}
