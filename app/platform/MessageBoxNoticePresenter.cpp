/*
 * Shows a notice as an information box that opens without blocking and carries a single accept
 * button.
 */
#include "MessageBoxNoticePresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace dorvane {

void MessageBoxNoticePresenter::present(const Notice& notice) {
    auto* box = new QMessageBox(QMessageBox::Information, QString(), notice.messageText, QMessageBox::NoButton,
                                QApplication::activeWindow());
    box->setInformativeText(notice.informativeText);
    box->addButton(notice.buttonTitle, QMessageBox::AcceptRole);
    // The box deletes itself when closed, since open() returns at once and no one keeps a pointer
    // to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace dorvane
