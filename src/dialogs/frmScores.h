#pragma once
// The Scores window: every player's score and, where the program keeps
// them, their statistics, in a table to sort and filter. A score edited in
// the table is written to userscores.ini at once, as Set Score does. The
// table follows the files: told that the game wrote them, it looks whether
// they changed and shows them as they are.
#include "Standings.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <vector>

class DataFiles;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The players as rows. Sorting and filtering work on an index of the rows,
// so a large table is never copied or handed through a proxy row by row.
class ScoresModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Score, Answers, BestRun, Fastest };

    ScoresModel(const DataFiles &files, Standings standings, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A score: a whole number from -32768 to 32767, written to the file. It
    // replaces whatever the player has at that moment; when that is not
    // what the table showed, or the player is gone from the file, it says so.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // Only the players whose name holds `text`, in any letter case.
    void setFilter(const QString &text);
    int playerCount() const { return int(m_players.size()); }

    // Reads the players again when the score table or the statistics have
    // changed since they were read; true when it did. Order and filter stay.
    bool refresh();

signals:
    // An edit was refused or could not be written.
    void editRefused(const QString &why);
    // An edit met a score that was not the one shown, or no player at all.
    void editNoted(const QString &what);
    // An edit was written as typed, with nothing to say about it.
    void editStored();

private:
    void load(Standings standings);
    void applyFilter();
    bool before(int a, int b, int column, Qt::SortOrder order) const;
    const PlayerStanding &player(int row) const { return m_players[size_t(m_shown[size_t(row)])]; }

    const DataFiles &m_files;
    std::vector<PlayerStanding> m_players;
    std::vector<QString> m_folded;  // the names in the form that ignores letter case
    bool m_statsKept = false;
    std::vector<int> m_sorted;  // every player, in the current order
    std::vector<int> m_shown;   // those that pass the filter, in that order
    QString m_filter;
    int m_sortColumn = -1;      // -1: in the order read
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // The revisions of the files the players were read from.
    quint64 m_scoresRevision = 0;
    quint64 m_statsRevision = 0;
};

// A window of its own beside the console, not modal and not a dialog: the
// operator watches the game in it while the console goes on working, and
// whichever of the two has focus is on top.
class frmScores : public QWidget
{
    Q_OBJECT
public:
    explicit frmScores(const DataFiles &files, QWidget *parent = nullptr);

    QLineEdit *txtFilter = nullptr;
    QTableView *tblScores = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnClose = nullptr;

    ScoresModel *model() const { return m_model; }

    // The game wrote the score table or the statistics: shows them again if
    // they changed. While a score is being edited it waits for the edit to end.
    void refresh();

signals:
    // For the operator's log.
    void note(const QString &text);

private:
    void showCount();
    void fitColumns();
    // Runs `change` and chooses again the player who was chosen before it.
    void keepChoice(const std::function<void()> &change);
    // An edited score takes its place in the order shown.
    void resort();

    ScoresModel *m_model = nullptr;
    bool m_refreshWaits = false;
    bool m_showsError = false;
};
