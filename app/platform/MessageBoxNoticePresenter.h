#pragma once
// Notices as message boxes: window-modal on the active window when there is
// one, application-modal otherwise; opened with open(), never exec().
#include "NoticePresenter.h"

namespace dorvane {

class MessageBoxNoticePresenter final : public NoticePresenter {
public:
    void present(const Notice& notice) override;
};

}  // namespace dorvane
