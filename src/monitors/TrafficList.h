#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <memory>
#include <vector>

#include "toolkit/Bytes.h"

namespace tarrabel {

// The lines of a traffic list, packed: the bytes of all lines stand one after the other in large
// blocks, and a line is an offset, a length and the index of its prefix. A hexadecimal line is
// rendered only when it is painted; an ASCII line is stored rendered (its line ends make rows of
// their own). Lines are stored at once and shown when Publish() announces them to the view.
class TrafficModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void Add(const QString& prefix, const char* data, std::size_t size, bool hex);
    // The lines added since the last call become rows of the view.
    void Publish();
    void Clear();
    // Lines stored, shown or not yet.
    int Stored() const { return static_cast<int>(rows_.size()); }
    // Characters of the longest line so far.
    std::size_t Widest() const { return widest_; }
    QString Text(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        std::size_t block;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t prefix;
        bool hex;
    };
    static constexpr std::size_t kBlockSize = 1 << 20;

    std::vector<Row> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = kBlockSize; // the last block is full: the next line opens one
    std::vector<QString> prefixes_;
    int published_ = 0;
    std::size_t widest_ = 0;
};

// A traffic list: lines are collected and added a few times a second, so that thousands of
// frames a second cannot stall the window; the order and content of every line are kept and
// there is no limit on their number. The view follows the newest line unless the user has
// scrolled up to read. Lines can be selected and copied (Ctrl+C).
class TrafficList : public QTableView {
    Q_OBJECT
public:
    explicit TrafficList(QWidget* parent = nullptr);

    // A line of bytes, after `prefix`, in hexadecimal or as characters.
    void AddBytes(const QString& prefix, ByteView bytes, bool hex);
    // Appends what waits now (the timer does it otherwise).
    void Flush();
    void ClearAll();
    // Every line, those still waiting included.
    QStringList Lines() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TrafficModel model_;
    QTimer flushTimer_;
};

} // namespace tarrabel
