#pragma once
// The enumerations the menu files name, and their name tables. The tables
// are process-wide and filled on first use; names compare ignoring case.

#include <cstdint>

#include "foundation/EnumNames.h"
#include "foundation/String.h"
#include "ui/UIWidgetConditions.h"

// Conditions that show, hide, blink, glow or select a widget.
#define QUELLMOOR_UI_CONDITION_VALUE(name) name,
enum class UICondition : int32_t { QUELLMOOR_UI_CONDITIONS(QUELLMOOR_UI_CONDITION_VALUE) Count };
#undef QUELLMOOR_UI_CONDITION_VALUE

// The entity or covenant a widget refers to.
enum class UIEntity : int32_t {
    PlayerServer = 0,
    PlayerClient,
    Selected,
    SelectedRecruit,
    PartyMember,
    PlayerCovenant,
    PlayerCovenantServer,
    EnemyCovenant,
    SortedCovenantByPower,
    Client,
};

enum class UIColorSource : int32_t { None = 0, EntityClass, Covenant };

enum class UIMode : int32_t { Normal = 0, IncreaseSkill = 1 };

// Where a widget's text comes from.
enum class UITextSource : int32_t {
#include "ui/UITextSourceEnum.inc"
};

// One entry of a widget's text-source list.
struct TextSourceData {
    UITextSource source = UITextSource::None;
    int32_t value = -1;
    String text;
};

// The shared name tables.
const EnumNames<UICondition>& uiConditionNames();
const EnumNames<UIEntity>& uiEntityNames();
const EnumNames<UIColorSource>& uiColorSourceNames();
const EnumNames<UIMode>& uiModeNames();
const EnumNames<UITextSource>& uiTextSourceNames();
// Sources whose argument is always a text, never a number.
bool textSourceTakesText(UITextSource source);
