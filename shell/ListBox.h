// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A list box of addresses: a view of a model that holds their records in the
// boxes' order, filled with one sort and one reset, and thinned by removing
// ranges of rows, so that a long list costs no more per entry than a short one
// and a removal leaves the user where they were.
#pragma once

#include "lists/ContactStore.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QListView>
#include <QPersistentModelIndex>
#include <utility>
#include <vector>

class AddressListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes records of the store, already in the boxes' order; the store
    // outlives the model's use of them.
    void SetEntries(const ContactStore& store, std::vector<RecordNo> sorted);
    // Takes out the rows given (in ascending order; others are sorted first):
    // one removal of rows per run of neighbouring rows, in time linear in the
    // entries.
    void RemoveRows(const std::vector<int>& rows);
    void Clear();
    int Count() const { return int(entries_.size() - gapSize_); }
    // The address exactly as the server sent it: a removal sends these bytes.
    QByteArray Address(int row) const { return store_->Address(Record(row)).toByteArray(); }
    RecordNo Record(int row) const { return entries_[Slot(row)]; }

signals:
    // Around the removals of one RemoveRows: a view can set its selection and
    // its place aside once, instead of having them adjusted for every run.
    void AboutToRemove(const std::vector<int>& rows);
    void Removed();

private:
    // Where a row's entry is: while RemoveRows runs, a gap of spent slots
    // sits in the vector.
    size_t Slot(int row) const { return size_t(row) < gapAt_ ? size_t(row) : size_t(row) + gapSize_; }

    const ContactStore* store_ = nullptr;
    std::vector<RecordNo> entries_;
    size_t gapAt_ = 0;
    size_t gapSize_ = 0;
};

class ListBox : public QListView {
    Q_OBJECT
public:
    // Rows laid out in one go.
    static constexpr int kLayoutBatch = 8192;

    explicit ListBox(QWidget* parent);

    AddressListModel& Model() { return model_; }
    int count() const { return model_.Count(); }
    QString text(int row) const;
    QByteArray Address(int row) const { return model_.Address(row); }
    RecordNo Record(int row) const { return model_.Record(row); }
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    // The selected rows, in ascending order.
    std::vector<int> SelectedRows() const;
    int SelectedCount() const;
    // The chosen entries' addresses, one per line in the box's order, on the clipboard.
    void CopySelected() const;

signals:
    // The Delete key: the same as the box's Delete Selected button.
    void DeleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    void KeepPlace(const std::vector<int>& rows);
    void RestorePlace();
    void ScrollToTopEntry();

    AddressListModel model_;
    // Across a removal: the entry shown at the top, and the chosen rows that
    // stay, as ranges numbered as they will be once the others have gone.
    QPersistentModelIndex topEntry_;
    std::vector<std::pair<int, int>> keptSelection_;
};
