/*
 * Collects traffic lines in TrafficModel and shows them in TrafficList. AddBytes turns a chunk
 * into one or more rows through TrafficModel::Add, which copies the bytes into shared blocks and
 * records each row without telling the view. A single-shot timer then calls Flush, which has
 * Publish announce every waiting row at once, widens the column to the longest line, and keeps the
 * view at the bottom if it was already there. Text renders any stored row on demand and serves
 * data(), Lines() and copying alike.
 */
#include "monitors/TrafficList.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "monitors/ByteRendering.h"

namespace tarrabel {

namespace {

// The explicit size keeps zero bytes inside the text instead of ending the string at the first
// one.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void TrafficModel::Add(const QString& prefix, const char* data, std::size_t size, bool hex) {
    // The log's prefixes ("... Sent", "... Received") change once a second: look among the
    // newest few before keeping another.
    std::uint32_t index = 0;
    bool found = false;
    // At most the last four prefixes are searched; comparing data pointers first matches a shared
    // QString without comparing characters, and an equal prefix seen longer ago is simply stored
    // again.
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, prefixes_.size()); ++back) {
        const std::size_t i = prefixes_.size() - back;
        if (prefixes_[i].constData() == prefix.constData() || prefixes_[i] == prefix) {
            index = static_cast<std::uint32_t>(i);
            found = true;
            break;
        }
    }
    if (!found) {
        prefixes_.push_back(prefix);
        index = static_cast<std::uint32_t>(prefixes_.size() - 1);
    }
    // The empty check matters for a zero-length first line, which would otherwise fit in a block
    // that does not exist; a 2 MB line gets a 2 MB block of its own.
    if (blockUsed_ + size > kBlockSize || blocks_.empty()) {
        blocks_.push_back(std::make_unique<char[]>(std::max(size, kBlockSize)));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, data, size);
    rows_.push_back({blocks_.size() - 1, static_cast<std::uint32_t>(blockUsed_),
                     static_cast<std::uint32_t>(size), index, hex});
    // Hex lines count four characters per byte, so a 10-byte hex line after a 12-character prefix
    // counts 52.
    widest_ = std::max<std::size_t>(widest_, static_cast<std::size_t>(prefix.size()) +
                                                 (hex ? 4 * size : size));
    // A block holds lines up to its own size; a larger line had a block made to fit it.
    blockUsed_ = size > kBlockSize ? kBlockSize : blockUsed_ + size;
}

// Rows from published_ to Stored()-1 are announced as one insertion; with 100 published and 130
// stored that is rows 100..129. Nothing is announced when no rows are new.
void TrafficModel::Publish() {
    const int stored = Stored();
    if (stored == published_) {
        return;
    }
    beginInsertRows({}, published_, stored - 1);
    published_ = stored;
    endInsertRows();
}

void TrafficModel::Clear() {
    beginResetModel();
    rows_.clear();
    blocks_.clear();
    // Marks the (absent) last block as full, so the next Add opens a new one.
    blockUsed_ = kBlockSize;
    prefixes_.clear();
    published_ = 0;
    widest_ = 0;
    endResetModel();
}

// The row must be below Stored() but need not be published yet; hex text is built here on each
// call, not kept.
QString TrafficModel::Text(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    const char* data = blocks_[r.block].get() + r.offset;
    const QString& prefix = prefixes_[r.prefix];
    if (!r.hex) {
        return prefix + QString::fromUtf8(data, static_cast<qsizetype>(r.length));
    }
    const std::string hex =
        RenderHex(ByteView(reinterpret_cast<const std::uint8_t*>(data), r.length));
    return prefix + FromUtf8(hex);
}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    // Only published rows exist for the view; rows still waiting stay invisible until Publish.
    return parent.isValid() ? 0 : published_;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return Text(index.row());
}

TrafficList::TrafficList(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Rows of one height and one column as wide as the list: nothing is measured that is not
    // shown, however many lines there are.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lines are not cut: the one column is as wide as the longest line, scrolled sideways.
    horizontalHeader()->setStretchLastSection(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setStyleSheet("QTableView { color: black; background: white; }");
    // Single-shot and not restarted by later adds, so a waiting line appears about 200 ms after
    // the first unflushed add even under steady traffic.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(200);
    connect(&flushTimer_, &QTimer::timeout, this, &TrafficList::Flush);
}

void TrafficList::AddBytes(const QString& prefix, ByteView bytes, bool hex) {
    if (hex) {
        model_.Add(prefix, reinterpret_cast<const char*>(bytes.data()), bytes.size(), true);
    } else {
        // Line ends in the bytes end the row, as they would in a text.
        const std::string text = RenderAscii(bytes);
        // Only the first piece carries the prefix; "ab\ncd\n" gives rows prefix+"ab", "cd" and an
        // empty last row.
        std::size_t start = 0;
        bool first = true;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            model_.Add(first ? prefix : QString(), text.data() + start, stop - start, false);
            first = false;
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void TrafficList::Flush() {
    flushTimer_.stop();
    QScrollBar* bar = verticalScrollBar();
    // Read before publishing, because new rows raise the maximum and would make the view look
    // scrolled up.
    const bool atEnd = bar->value() >= bar->maximum();
    model_.Publish();
    // The character count is capped at 200000 before being multiplied by the width of '0', plus 16
    // pixels; 100 characters at 8 px give 816.
    const int wide = static_cast<int>(std::min<std::size_t>(model_.Widest(), 200000)) *
                         fontMetrics().horizontalAdvance('0') +
                     16;
    // The column only ever grows; once it does, stretching is switched off so the set width holds.
    if (wide > columnWidth(0)) {
        horizontalHeader()->setStretchLastSection(false);
        setColumnWidth(0, wide);
    }
    if (atEnd) {
        scrollToBottom();
    }
}

void TrafficList::ClearAll() {
    // Stopping the timer keeps a pending flush from running on the emptied model.
    flushTimer_.stop();
    model_.Clear();
}

QStringList TrafficList::Lines() const {
    QStringList lines;
    for (int row = 0; row < model_.Stored(); ++row) {
        lines << model_.Text(row);
    }
    return lines;
}

void TrafficList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QStringList selected;
        QModelIndexList rows = selectionModel()->selectedRows();
        // Sorting puts rows in list order, whatever order they were selected in; the lines are
        // joined without a trailing line end.
        std::sort(rows.begin(), rows.end());
        for (const QModelIndex& index : rows) {
            selected << model_.Text(index.row());
        }
        QApplication::clipboard()->setText(selected.join('\n'));
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace tarrabel
