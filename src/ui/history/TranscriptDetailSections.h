// The block under an expanded transcript row: when and where it was dictated, which engine
// and model produced it, what the language model did, and how long each stage took. Folded
// texts (the raw result, the prompt) start closed every time the block is built.
#pragma once

#include <QWidget>

#include <vector>

#include "ui/history/TranscriptDetailsPresenter.h"

namespace dictova {

class TranscriptDetailSections : public QWidget {
  public:
    explicit TranscriptDetailSections(const std::vector<TranscriptDetailSection>& sections,
                                      QWidget* parent = nullptr);
};

}  // namespace dictova
