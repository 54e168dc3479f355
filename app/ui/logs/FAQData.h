#pragma once
// The built-in questions of the FAQ window and the onboarding's FAQ dialog,
// in their order. Constant data; QtCore only.
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace dorvane {

struct FAQItemLink {
    QString label;
    QUrl url;
};

struct FAQItem {
    QString id;       // unique
    QString title;    // the question
    QString summary;  // the one-line answer
    QString details;  // paragraphs separated by blank lines; lines may start with "•"
    std::optional<FAQItemLink> link;
};

// The fixed list of 22 items, built once.
const std::vector<FAQItem>& faqItems();

}  // namespace dorvane
