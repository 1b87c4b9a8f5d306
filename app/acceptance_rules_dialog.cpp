/*
 * Shows the acceptance rules as a form built from the rules-key table, fills it from the rules
 * file and writes it back. The constructor must create the fields before load, which fills them
 * through each key's writer. rulesText turns the fields back into file text, and save checks that
 * text with ReadAcceptanceRules before replacing the file. accept closes the dialog only when save
 * succeeds, and any edit clears the problem line that load and save fill.
 */
#include "app/acceptance_rules_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

#include "acceptance/acceptance_rules.h"
#include "runtime/real_file_system.h"
#include "runtime/text_encoding.h"

namespace quillmere::app {

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// The rules file sits in the user's generic configuration folder, under quillmere; that folder may
// not exist yet, and save creates it with mkpath.
QString DefaultAcceptanceRulesPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quillmere/") +
           Q("验收要求.ini");
}

// Returns an empty string when the user cancels, which chooseCatalogue treats as no choice.
QString ChooseCatalogueFile(QWidget* parent, const QString& start) {
    return QFileDialog::getOpenFileName(parent, Q("选择目录文件"), start,
                                        Q("目录文件 (*.xlsx *.xls *.csv);;所有文件 (*)"));
}

AcceptanceRulesDialog::AcceptanceRulesDialog(QString rulesPath, CatalogueChooser chooseCatalogue, QWidget* parent)
    : QDialog(parent), rulesPath_(std::move(rulesPath)), chooser_(std::move(chooseCatalogue)) {
    setWindowTitle(Q("检验要求"));
    createFields();
    load();
}

void AcceptanceRulesDialog::createFields() {
    auto* form = new QFormLayout;
    for (const acceptance::RulesKey& key : acceptance::RulesKeys()) {
        const QString name = Q(std::string(key.name));
        const QString caption = Q(std::string(key.caption));
        const QString hint = Q(std::string(key.hint));
        QWidget* widget = nullptr;
        switch (key.kind) {
            case acceptance::RulesKeyKind::Switch: {
                auto* box = new QCheckBox(caption, this);
                connect(box, &QCheckBox::toggled, this, [this] { showProblem(QString()); });
                form->addRow(QString(), box);
                widget = box;
                break;
            }
            case acceptance::RulesKeyKind::Choice: {
                auto* choice = new QComboBox(this);
                choice->addItems(hint.split(QLatin1Char('|')));
                connect(choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                        [this] { showProblem(QString()); });
                form->addRow(caption, choice);
                widget = choice;
                break;
            }
            case acceptance::RulesKeyKind::Value:
            case acceptance::RulesKeyKind::File: {
                auto* edit = new QLineEdit(this);
                edit->setPlaceholderText(hint);
                connect(edit, &QLineEdit::textChanged, this, [this] { showProblem(QString()); });
                widget = edit;
                if (key.kind == acceptance::RulesKeyKind::Value) {
                    form->addRow(caption, edit);
                    break;
                }
                // The table holds one File key, 目录, so catalogue_ ends as that edit, and its
                // button is named 选择目录按钮.
                catalogue_ = edit;
                auto* chooseButton = new QPushButton(Q("选择…"), this);
                chooseButton->setObjectName(Q("选择") + name + Q("按钮"));
                // Not auto-default, so the button never becomes the dialog's default button, and
                // Enter in a line still goes to OK.
                chooseButton->setAutoDefault(false);
                connect(chooseButton, &QPushButton::clicked, this, &AcceptanceRulesDialog::chooseCatalogue);
                auto* row = new QHBoxLayout;
                row->addWidget(edit);
                row->addWidget(chooseButton);
                form->addRow(caption, row);
                break;
            }
        }
        widget->setObjectName(name);
        // key points into the static table from RulesKeys, so it stays valid for the dialog's
        // life.
        fields_.push_back({&key, widget});
    }
    // A field that means something only with a ticked box is greyed out while the box is not ticked.
    for (const Field& field : fields_) {
        // fieldOf("") finds nothing, and only a tick box can grey a field: the column titles need
        // 目录, which is a line edit, so they stay enabled, though rulesText still drops them while
        // 目录 is empty.
        auto* needed = qobject_cast<QCheckBox*>(fieldOf(field.key->needs));
        if (needed == nullptr) continue;
        QWidget* widget = field.widget;
        widget->setEnabled(needed->isChecked());
        // Connected with the field as context, so the link goes when the field does; the
        // setEnabled call above covers the state before any toggle.
        connect(needed, &QCheckBox::toggled, widget, &QWidget::setEnabled);
    }

    problem_ = new QLabel(this);
    problem_->setObjectName(Q("问题"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AcceptanceRulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AcceptanceRulesDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

QWidget* AcceptanceRulesDialog::fieldOf(std::string_view key) const {
    for (const Field& field : fields_) {
        if (field.key->name == key) return field.widget;
    }
    return nullptr;
}

QString AcceptanceRulesDialog::valueOf(const Field& field) const {
    if (auto* box = qobject_cast<QCheckBox*>(field.widget)) return box->isChecked() ? Q("是") : QString();
    if (auto* choice = qobject_cast<QComboBox*>(field.widget)) return choice->currentText();
    // Every field that is neither a tick box nor a drop-down was made a QLineEdit in createFields,
    // so this cast finds one.
    return qobject_cast<QLineEdit*>(field.widget)->text().trimmed();
}

void AcceptanceRulesDialog::load() {
    RealFileSystem fs;
    const std::string path = rulesPath_.toStdString();
    // With no file yet, the fields keep their starting state: boxes unticked, the drop-down on its
    // first item 1, and the lines empty.
    if (!fs.Status(path).exists) return;
    std::string failure;
    const auto stream = fs.OpenRegularFile(path, failure);
    std::string text;
    if (stream) {
        // Sized to the file, then shrunk to the count Read returned.
        text.resize(static_cast<std::size_t>(stream->Size()));
        text.resize(stream->Read(text.data(), 1, text.size()));
    }
    const acceptance::RulesReading reading = acceptance::ParseAcceptanceRules(text);
    if (!stream || !reading.rules) {
        showProblem(Q(acceptance::DescribeRulesFailure(
                        path, stream ? reading.failure : acceptance::RulesFailure(0, Message("%s", {failure})))) +
                    Q("\n保存将替换这个文件。"));
        return;
    }
    for (const Field& field : fields_) {
        // An off rule gives nullopt and so an empty value: the box is unticked, the drop-down
        // keeps its item (firstPage 1 leaves it on 1, while 0 selects 0), and the line is cleared.
        const QString value = Q(field.key->written(*reading.rules).value_or(std::string()));
        if (auto* box = qobject_cast<QCheckBox*>(field.widget)) {
            box->setChecked(!value.isEmpty());
        } else if (auto* choice = qobject_cast<QComboBox*>(field.widget)) {
            if (!value.isEmpty()) choice->setCurrentText(value);
        } else {
            qobject_cast<QLineEdit*>(field.widget)->setText(value);
        }
    }
}

std::string AcceptanceRulesDialog::rulesText() const {
    std::string text = "[" + std::string(acceptance::kRulesSection) + "]\n";
    for (const Field& field : fields_) {
        const QString value = valueOf(field);
        if (value.isEmpty()) continue;
        if (!field.key->needs.empty()) {
            const auto needed =
                std::ranges::find(fields_, field.key->needs, [](const Field& f) { return f.key->name; });
            // A value whose needed key is empty is dropped, so 起始页号 is left out while 页号 is
            // unticked; a drop-down value is never empty, so with 页号 ticked, 起始页号 = 1 is written.
            if (needed == fields_.end() || valueOf(*needed).isEmpty()) continue;
        }
        text += std::string(field.key->name) + " = " + value.toStdString() + "\n";
    }
    return text;
}

bool AcceptanceRulesDialog::save() {
    const std::string text = rulesText();
    RealFileSystem fs;
    // The text is read as if from the rules file's path, so a bad value stops the save before
    // anything is written.
    const acceptance::RulesReading reading = acceptance::ReadAcceptanceRules(fs, text, rulesPath_.toStdString());
    if (!reading.rules) {
        // The line number is of the text the dialog made; the reason names the field.
        showProblem(Q(reading.failure.reason.Filled()));
        return false;
    }
    QDir().mkpath(QFileInfo(rulesPath_).absolutePath());
    // QSaveFile writes to a temporary file and replaces the rules file only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(rulesPath_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        showProblem(Q("无法保存检验要求：") + rulesPath_ + Q("（") + file.errorString() + Q("）"));
        return false;
    }
    showProblem(QString());
    return true;
}

void AcceptanceRulesDialog::accept() {
    // On a failed save, the dialog stays open with the problem shown.
    if (save()) QDialog::accept();
}

void AcceptanceRulesDialog::chooseCatalogue() {
    // Starts in the home folder when the path is empty, and otherwise in the folder of the current
    // path.
    const QString start =
        catalogue_->text().isEmpty() ? QDir::homePath() : QFileInfo(catalogue_->text()).absolutePath();
    // No chooser means no choice, and an empty result leaves the line as it was.
    const QString chosen = chooser_ ? chooser_(this, start) : QString();
    if (!chosen.isEmpty()) catalogue_->setText(chosen);
}

void AcceptanceRulesDialog::showProblem(const QString& text) { problem_->setText(text); }

}  // namespace quillmere::app
