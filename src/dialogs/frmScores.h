#pragma once
// The Scores window: every player's score and, where the program keeps
// them, their statistics, in a table to sort and filter. A score edited in
// the table is written to userscores.ini at once, as Set Score does.
#include "Standings.h"

#include <QAbstractTableModel>
#include <QDialog>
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
    // A score: a whole number from -32768 to 32767, written to the file.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // Only the players whose name holds `text`, in any letter case.
    void setFilter(const QString &text);
    int playerCount() const { return int(m_players.size()); }

signals:
    // An edit was refused or could not be written.
    void editRefused(const QString &why);

private:
    void applyFilter();
    bool before(int a, int b, int column, Qt::SortOrder order) const;
    const PlayerStanding &player(int row) const { return m_players[size_t(m_shown[size_t(row)])]; }

    const DataFiles &m_files;
    std::vector<PlayerStanding> m_players;
    std::vector<QString> m_folded;  // the names in the form that ignores letter case
    bool m_statsKept;
    std::vector<int> m_sorted;  // every player, in the current order
    std::vector<int> m_shown;   // those that pass the filter, in that order
    QString m_filter;
};

class frmScores : public QDialog
{
    Q_OBJECT
public:
    explicit frmScores(const DataFiles &files, QWidget *parent = nullptr);

    QLineEdit *txtFilter = nullptr;
    QTableView *tblScores = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnClose = nullptr;

    ScoresModel *model() const { return m_model; }

private:
    void showCount();

    ScoresModel *m_model = nullptr;
};
