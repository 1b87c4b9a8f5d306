#pragma once
// The 检验要求 dialog: edits the acceptance rules file the window's runs
// are judged against. It shows what the file holds, and saves only rules
// that read back whole (the catalogue included); what is wrong is said in
// the dialog, which stays open.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "acceptance/rules_keys.h"

namespace quillmere::app {

class AcceptanceRulesDialog : public QDialog {
    Q_OBJECT

public:
    // The catalogue file the operator picks, starting at start; empty when cancelled.
    using CatalogueChooser = std::function<QString(QWidget* parent, const QString& start)>;

    // rulesPath: the file to read and write (UTF-8 path).
    AcceptanceRulesDialog(QString rulesPath, CatalogueChooser chooseCatalogue, QWidget* parent = nullptr);

    // Checks the rules and writes them; false, with the reason shown, when they are not usable or not saved.
    bool save();
    // The rules the fields state, in the file's form.
    std::string rulesText() const;
    QString problem() const { return problem_->text(); }

public slots:
    void accept() override;

private:
    void createFields();
    void load();
    void chooseCatalogue();
    void showProblem(const QString& text);

    // The field of each rules key, in the table's order; catalogue_ is the one of the catalogue file.
    struct Field {
        const acceptance::RulesKey* key = nullptr;
        QWidget* widget = nullptr;
    };
    QWidget* fieldOf(std::string_view key) const;
    // The field's value as the file would hold it; empty when it states none.
    QString valueOf(const Field& field) const;

    QString rulesPath_;
    CatalogueChooser chooser_;
    std::vector<Field> fields_;
    QLineEdit* catalogue_ = nullptr;
    QLabel* problem_ = nullptr;
};

// The rules file in the user's configuration folder (XDG_CONFIG_HOME, else ~/.config).
QString DefaultAcceptanceRulesPath();

// The platform's file chooser, for catalogues (.xlsx, .xls, .csv).
QString ChooseCatalogueFile(QWidget* parent, const QString& start);

}  // namespace quillmere::app
