#pragma once
// Reading aloud as the application has it: one controller for the process over the
// speech-dispatcher engine, which connects only when something is first spoken, and the
// document models' seams that stop it and tell it of changes.

#include <memory>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/voice_preview.hpp"

namespace quarnel::app::studio {

struct StudioReadAloud {
  std::unique_ptr<readaloud::SpeechEngine> engine;
  std::unique_ptr<readaloud::ReadAloud> reader;
  // The settings' samples, on a synthesiser of their own; silent while reading.
  std::unique_ptr<readaloud::VoicePreview> preview;
};

StudioReadAloud make_read_aloud(core_api::CoreApi& core, runtime::Executor& main,
                                runtime::BackgroundPool& pool, settings::DefaultsStore& defaults,
                                model::DocumentServices& documents);

}  // namespace quarnel::app::studio
