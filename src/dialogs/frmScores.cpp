#include "frmScores.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// Completes the refusal in setData; the range is that of qint16, the type the typed text is parsed
// into, and has to change with it.
const QString kNotAScore = QStringLiteral("A score is a whole number from -32768 to 32767.");

// The table, telling whether a score is being edited in it.
class ScoresTable : public QTableView
{
public:
    using QTableView::QTableView;
    // state() is protected in Qt's item views, so it takes a subclass to ask for it.
    // frmScores::refresh casts tblScores to this type.
    bool editing() const { return state() == EditingState; }
};

QString shownScore(const PlayerStanding &p)
{
    return p.hasScore ? QString::number(p.score) : QStringLiteral("no score");
}

// The order of one column's values: below zero when `a` comes first in
// ascending order.
int compareColumn(const PlayerStanding &a, const PlayerStanding &b, int column)
{
    // Compares instead of subtracting, since a difference of two 64-bit values need not fit the
    // int returned.
    auto numbers = [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); };
    // None measured is the slowest of all.
    auto fastest = [](qint64 ms) { return ms < 0 ? std::numeric_limits<qint64>::max() : ms; };
    switch (column) {
    case ScoresModel::Score:
        // A value that is no score sorts below every score.
        if (a.hasScore != b.hasScore)
            return a.hasScore ? 1 : -1;
        return numbers(a.score, b.score);
    case ScoresModel::Answers:
        return numbers(a.answers, b.answers);
    case ScoresModel::BestRun:
        return numbers(a.bestRun, b.bestRun);
    case ScoresModel::Fastest:
        return numbers(fastest(a.fastestMs), fastest(b.fastestMs));
    // Covers the Name column: calling the values equal leaves the decision to the name comparison
    // in before().
    default:
        return 0;
    }
}

} // namespace

// Equal values stay in the order of their names either way, as on every
// leaderboard of the program. Names compare in any letter case, through
// their folded forms: folding at each comparison costs a large table's
// sort most of its time.
bool ScoresModel::before(int a, int b, int column, Qt::SortOrder order) const
{
    // `a` and `b` are positions in m_players, which m_folded shares, not rows of the table.
    const PlayerStanding &x = m_players[size_t(a)];
    const PlayerStanding &y = m_players[size_t(b)];
    const int c = compareColumn(x, y, column);
    // Descending order turns round the column's values only. With Bob 10, Amy 10 and Zed 20 it
    // gives Zed, Amy, Bob; ascending gives Amy, Bob, Zed.
    if (c != 0)
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    const bool reversed = column == Name && order == Qt::DescendingOrder;
    int byName = QString::compare(m_folded[size_t(a)], m_folded[size_t(b)], Qt::CaseSensitive);
    // "Bob" and "bob" fold to the same text; the exact comparison still gives them a fixed order,
    // with "Bob" first.
    if (byName == 0)
        byName = QString::compare(x.name, y.name, Qt::CaseSensitive);
    return reversed ? byName > 0 : byName < 0;
}

ScoresModel::ScoresModel(const DataFiles &files, Standings standings, QObject *parent)
    : QAbstractTableModel(parent), m_files(files)
{
    load(std::move(standings));
}

// Replaces the players and rebuilds everything that refers to them by position. It emits no
// signals, so once a view is attached the caller must wrap it in a model reset, as refresh() does.
void ScoresModel::load(Standings standings)
{
    m_scoresRevision = modINI::revision(m_files.scoresFile());
    m_statsRevision = modINI::revision(m_files.statsFile());
    m_players = std::move(standings.players);
    m_statsKept = standings.statsKept;
    m_sorted.resize(m_players.size());
    m_folded.clear();
    m_folded.reserve(m_players.size());
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        m_sorted[i] = int(i);
        m_folded.push_back(m_players[i].name.toCaseFolded());
    }
    // Applies the order last asked for to the new players; before any sort the column is -1 and
    // they stay as read.
    if (m_sortColumn >= 0)
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [&](int a, int b) { return before(a, b, m_sortColumn, m_sortOrder); });
    applyFilter();
}

bool ScoresModel::refresh()
{
    // With both revisions unchanged there is no reset, so the view keeps its selection and scroll
    // position.
    if (modINI::revision(m_files.scoresFile()) == m_scoresRevision
        && modINI::revision(m_files.statsFile()) == m_statsRevision)
        return false;
    beginResetModel();
    load(LoadStandings(m_files));
    endResetModel();
    return true;
}

int ScoresModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ScoresModel::columnCount(const QModelIndex &parent) const
{
    // Without statistics just Name and Score remain. This works because the statistics columns
    // come last in the enum.
    return parent.isValid() ? 0 : (m_statsKept ? 5 : 2);
}

QVariant ScoresModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return QStringLiteral("Name");
    case Score:
        return QStringLiteral("Score");
    case Answers:
        return QStringLiteral("Answers");
    case BestRun:
        return QStringLiteral("Best run");
    case Fastest:
        return QStringLiteral("Fastest (s)");
    }
    return {};
}

QVariant ScoresModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlayerStanding &p = player(index.row());
    if (role == Qt::TextAlignmentRole && index.column() != Name)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Name:
        return p.name;
    case Score:
        // The same text serves display and editing. As it is a string, Qt's default delegate opens
        // a text field, so whatever is typed reaches setData to be checked there.
        return p.hasScore ? QString::number(p.score) : QString();
    case Answers:
        return p.answers;
    case BestRun:
        return p.bestRun;
    case Fastest:
        // Milliseconds become seconds with one decimal: 1234 shows as 1.2. A negative value means
        // none measured and leaves the cell empty.
        return p.fastestMs < 0 ? QString() : QString::number(double(p.fastestMs) / 1000.0, 'f', 1);
    }
    return {};
}

Qt::ItemFlags ScoresModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Score)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ScoresModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != Score || index.row() >= rowCount())
        return false;
    const QString typed = value.toString().trimmed();
    const std::optional<qint16> score = ParseInt16(typed);
    if (!score) {
        emit editRefused(QStringLiteral("Not changed: \"%1\" is no score. ").arg(typed.left(20)) + kNotAScore);
        return false;
    }
    PlayerStanding &p = m_players[size_t(m_shown[size_t(index.row())])];
    const QString scores = m_files.scoresFile();
    // Unseen changes of the file (a hand edit) leave the revision behind,
    // so the next refresh still reads them.
    const bool seenAll = modINI::revision(scores) == m_scoresRevision;
    const QString before = m_files.score(p.name, kAbsent);
    m_files.setScore(p.name, QString::number(*score));
    // What the file now holds, which is the old value when the write failed.
    const std::optional<qint16> stored = ParseInt16(m_files.score(p.name, QString()));
    if (stored != score) {
        emit editRefused(QStringLiteral("userscores.ini could not be written."));
    } else if (before == kAbsent) {
        emit editNoted(QStringLiteral("Scores: %1 was no longer in userscores.ini and is back with %2.")
                           .arg(p.name)
                           .arg(*score));
    } else if (const std::optional<qint16> had = ParseInt16(before);
               had.has_value() != p.hasScore || (had && *had != p.score)) {
        emit editNoted(QStringLiteral("Scores: %1 had %2 by then, not %3 as shown; now %4.")
                           .arg(p.name, had ? QString::number(*had) : QStringLiteral("no score"), shownScore(p))
                           .arg(*score));
    } else {
        emit editStored();
    }
    p.hasScore = stored.has_value();
    p.score = stored.value_or(0);
    if (seenAll)
        m_scoresRevision = modINI::revision(scores);
    emit dataChanged(index, index);
    return stored == score;
}

void ScoresModel::sort(int column, Qt::SortOrder order)
{
    // Remembered for load(), which sorts newly read players the same way.
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged();
    std::sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) { return before(a, b, column, order); });
    applyFilter();
    emit layoutChanged();
}

void ScoresModel::setFilter(const QString &text)
{
    beginResetModel();
    m_filter = text;
    applyFilter();
    endResetModel();
}

// Derives m_shown from m_sorted without sorting again: with m_sorted 2, 0, 1 and matches 0 and 2
// it becomes 2, 0. Signals are left to the callers.
void ScoresModel::applyFilter()
{
    if (m_filter.isEmpty()) {
        m_shown = m_sorted;
        return;
    }
    m_shown.clear();
    for (int i : m_sorted)
        if (m_players[size_t(i)].name.contains(m_filter, Qt::CaseInsensitive))
            m_shown.push_back(i);
}

frmScores::frmScores(const DataFiles &files, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmScores"));
    setWindowTitle(QStringLiteral("Scores"));

    m_model = new ScoresModel(files, LoadStandings(files), this);

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Filter by name"));
    txtFilter->setClearButtonEnabled(true);

    tblScores = new ScoresTable(this);
    tblScores->setObjectName(QStringLiteral("tblScores"));
    // Rows of one height need no measuring, however many there are.
    tblScores->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblScores->verticalHeader()->hide();
    tblScores->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblScores->horizontalHeader()->setStretchLastSection(true);
    // The columns always fit the window, which is never narrower than
    // they need: a scroll bar would only hide the last column.
    tblScores->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblScores->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblScores->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    tblScores->setWordWrap(false);
    tblScores->setModel(m_model);
    tblScores->setColumnWidth(ScoresModel::Name, 180);
    tblScores->setSortingEnabled(true);
    tblScores->sortByColumn(ScoresModel::Score, Qt::DescendingOrder);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);

    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    auto *column = new QVBoxLayout(this);
    column->addWidget(txtFilter);
    column->addWidget(tblScores, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(lblStatus, 1);
    row->addWidget(btnClose);
    column->addLayout(row);

    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setFilter(text);
        showCount();
    });
    connect(m_model, &ScoresModel::editRefused, this, [this](const QString &why) {
        lblStatus->setText(why);
        m_showsError = true;
    });
    connect(m_model, &ScoresModel::editNoted, this, [this](const QString &what) {
        lblStatus->setText(what);
        m_showsError = false;
        emit note(what);
    });
    // A refusal no longer holds once a score went in; a note of what the
    // file held stays until there is something new to say.
    connect(m_model, &ScoresModel::editStored, this, [this] {
        if (m_showsError)
            showCount();
    });
    // Once the editor is gone: the edited score moves to its place, and a
    // refresh that had to wait for the edit comes.
    connect(tblScores->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QTimer::singleShot(0, this, [this] {
            resort();
            if (m_refreshWaits)
                refresh();
        });
    });
    showCount();
    fitColumns();
}

void frmScores::fitColumns()
{
    // The numbers as wide as their heading or the widest score, the names
    // as wide as they were; the window wide enough for them all. Measuring
    // the values themselves would cost a large table its quick opening.
    QHeaderView *header = tblScores->horizontalHeader();
    const int number = tblScores->fontMetrics().horizontalAdvance(QStringLiteral("-32768")) + 12;
    for (int c = 0; c < m_model->columnCount(); ++c)
        tblScores->setColumnWidth(c, c == ScoresModel::Name ? 180 : std::max(header->sectionSizeHint(c), number));
    int margins = 0;
    if (layout()) {
        const QMargins m = layout()->contentsMargins();
        margins = m.left() + m.right();
    }
    const int table = header->length() + 2 * tblScores->frameWidth()
                      + tblScores->verticalScrollBar()->sizeHint().width() + 4;
    setMinimumWidth(table + margins);
    // Once shown, the operator's size stays unless the columns need more.
    const bool shown = isVisible();
    resize(std::max({460, table + margins, shown ? width() : 0}), shown ? height() : 520);
}

void frmScores::refresh()
{
    if (static_cast<ScoresTable *>(tblScores)->editing()) {
        m_refreshWaits = true;
        return;
    }
    m_refreshWaits = false;
    // The player the operator had chosen stays chosen.
    bool changed = false;
    const int columns = m_model->columnCount();
    keepChoice([&] { changed = m_model->refresh(); });
    if (!changed)
        return;
    // The statistics' columns come once the game first writes them: the
    // window widens for them.
    if (m_model->columnCount() != columns)
        fitColumns();
    showCount();
}

void frmScores::keepChoice(const std::function<void()> &change)
{
    const QModelIndex current = tblScores->currentIndex();
    const QString chosen = current.isValid() ? m_model->index(current.row(), ScoresModel::Name).data().toString()
                                             : QString();
    change();
    if (chosen.isEmpty())
        return;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->index(r, ScoresModel::Name).data().toString() == chosen) {
            tblScores->setCurrentIndex(m_model->index(r, current.column()));
            return;
        }
    }
}

void frmScores::resort()
{
    if (static_cast<ScoresTable *>(tblScores)->editing())
        return;
    const QHeaderView *header = tblScores->horizontalHeader();
    if (header->sortIndicatorSection() < 0 || header->sortIndicatorSection() >= m_model->columnCount())
        return;
    keepChoice([&] { m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder()); });
}

void frmScores::showCount()
{
    // The first number counts the rows that pass the filter, the second all players, as in "3 of
    // 120 players". It replaces the message of the last edit.
    lblStatus->setText(QStringLiteral("%1 of %2 players").arg(m_model->rowCount()).arg(m_model->playerCount()));
}
