// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A list box of addresses: a view of a model that holds them in the boxes'
// order, filled with one sort and changed in one operation, so that a long
// list costs no more per entry than a short one.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QListView>
#include <vector>

class AddressListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes entries already in the boxes' order.
    void SetEntries(std::vector<QByteArray> sorted);
    // Takes out the rows given, in ascending order, in one change.
    void RemoveRows(const std::vector<int>& rows);
    void Clear();
    int Count() const { return int(entries_.size()); }
    // The address exactly as the server sent it: a removal sends these bytes.
    const QByteArray& Address(int row) const { return entries_[size_t(row)]; }

private:
    std::vector<QByteArray> entries_;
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
    const QByteArray& Address(int row) const { return model_.Address(row); }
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

private:
    AddressListModel model_;
};
