// Feature constraints of a model: whether a feature value (paper, tray, bin, staple position,
// media type, option value ...) is forbidden by the rules of the description under the current
// device settings and the fitted options.
#pragma once

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"

namespace pallux::render {

// Feature kinds that rules and device settings share.
constexpr int kKindPaper = 1;
constexpr int kKindTray = 2;
constexpr int kKindBin = 4;
constexpr int kKindPunch = 16;
constexpr int kKindStaple = 32;
constexpr int kKindOption = 64;  // 64 to 99: installable option kind - 64
constexpr int kKindOptionLast = 99;
constexpr int kKindDuplex = 128;
constexpr int kKindMediaType = 512;
constexpr int kKindTrim = 1024;
constexpr int kKindBooklet = 2048;
constexpr int kKindCollate = 0x4000;
constexpr int kKindPageOrder = 0x8000000;

// Order types of ConstraintCheckRange.
constexpr int kOrderLargerFirst = 0;
constexpr int kOrderSmallerFirst = 1;

// 1 and the value when the kind can be read from the settings, else 0.
int FeatureGetValue(const ModelDesc& model, const DevmodeFull& settings, int kind,
                    std::int32_t* value);
// 1 and the current value of the installable option with that id, else 0.
int OptionGetValue(const ModelDesc& model, int option, std::int32_t* value);

// 1 when a rule forbids the feature of that kind taking that value, else 0.
int ConstraintCheck(const ModelDesc& model, const DevmodeFull& settings, int kind,
                    std::int32_t value);

// 1 when a rule tied to installable options forbids (kind B, value B) given the fitted option
// values. Kind A 64 or -1 asks about every option; 65 to 99 about that option only.
int ConstraintFind(const ModelDesc& model, int kindA, std::int32_t valueA, int kindB,
                   std::int32_t valueB);

// 1 when a range rule forbids the pair of numbers.
int ConstraintCheckRange(const ModelDesc& model, const DevmodeFull& settings, int kindA,
                         std::int32_t valueA, int kindB, std::int32_t valueB, std::int32_t x,
                         std::int32_t y, int orderType);

// 1 when the number is in the six-entry list.
int RangeTableFind(std::int32_t number, const RangeList& list);

// Makes the custom-size fields of the settings name a paper that allows a custom size (or
// clears them when the model has none). When customPaper is given it receives that paper
// record with the custom size applied: the job keeps it, the shared model is never written.
void PaperFixUserSize(DevmodeFull& settings, const ModelDesc& model,
                      PaperRecord* customPaper = nullptr);

}  // namespace pallux::render
