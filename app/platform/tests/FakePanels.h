#pragma once
// A folder picker and a notice presenter that record what they were asked
// and let the test play the user.
#include <vector>

#include "FolderPicker.h"
#include "NoticePresenter.h"

namespace dorvane::test {

class FakeFolderPicker final : public FolderPicker {
public:
    void pickFolders(const FolderPickerRequest& request, std::function<void(std::vector<FileURL>)> onConfirm) override {
        requests.push_back(request);
        pending = std::move(onConfirm);
    }
    // The user confirms the open panel with these locations.
    void confirm(std::vector<FileURL> urls) {
        auto completion = std::move(pending);
        pending = nullptr;
        completion(std::move(urls));
    }

    std::vector<FolderPickerRequest> requests;
    std::function<void(std::vector<FileURL>)> pending;
};

class FakeNoticePresenter final : public NoticePresenter {
public:
    void present(const Notice& notice) override { notices.push_back(notice); }
    std::vector<Notice> notices;
};

}  // namespace dorvane::test
