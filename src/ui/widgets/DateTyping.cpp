#include "ui/widgets/DateTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class TSectionSelector : public QObject {
  public:
    explicit TSectionSelector(QDateTimeEdit* Edit) : QObject(Edit), fEdit(Edit) {}

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease) {
            // After the toolkit has placed the cursor by the click: the section it lies in.
            QTimer::singleShot(0, fEdit,
                               [Edit = fEdit] { Edit->setSelectedSection(Edit->currentSection()); });
        }
        return QObject::eventFilter(Watched, Event);
    }

  private:
    QDateTimeEdit* fEdit;
};

} // namespace

void SelectSectionOnClick(QDateTimeEdit* Edit) {
    if (auto* Line = Edit->findChild<QLineEdit*>())
        Line->installEventFilter(new TSectionSelector(Edit));
}
