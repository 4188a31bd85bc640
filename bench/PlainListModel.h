// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The floors' list box contents: a plain model over a vector of addresses,
// filled once, already sorted, with one reset. Its text is made only for the
// rows a view asks for.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

#include <vector>

namespace bench {

class PlainListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromUtf8(rows_[size_t(index.row())]);
    }
    void Fill(std::vector<QByteArray> sorted)
    {
        beginResetModel();
        rows_ = std::move(sorted);
        endResetModel();
    }

private:
    std::vector<QByteArray> rows_;
};

}  // namespace bench
