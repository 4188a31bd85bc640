// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/ListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>

int AddressListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    // The text is made when it is shown or read out, never held.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromUtf8(entries_[size_t(index.row())]);
    return {};
}

void AddressListModel::SetEntries(std::vector<QByteArray> sorted)
{
    beginResetModel();
    entries_ = std::move(sorted);
    endResetModel();
}

void AddressListModel::RemoveRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    beginResetModel();
    size_t next = 0;  // the next row to remove
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (next < rows.size() && size_t(rows[next]) == i) {
            ++next;
            continue;
        }
        if (kept != i)
            entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.resize(kept);
    endResetModel();
}

void AddressListModel::Clear() { SetEntries({}); }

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
}

QString ListBox::text(int row) const { return QString::fromUtf8(model_.Address(row)); }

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
    QString text;
    for (int row : rows) {
        text += QString::fromUtf8(model_.Address(row));
        text += QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text);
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
