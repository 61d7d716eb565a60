#pragma once
// A skill of the local player's trees: on the skills menu it sits where the
// skill stands on its tree and shows its icon, level and the cost of the
// next level; a right press uses it and a left press carries it to the
// quick-use bar. Inside a quick-use slot it is the slot's content and draws
// only its icon, tinted while it cannot be used. Beside it, the increase and
// decrease buttons ask the server to spend or take back a skill point.
// A recruit skill slot shows one skill of the selected recruit, read only.

#include <cstdint>

#include "ui/UISlotBase.h"
#include "ui/UITexture.h"

class PlayerClient;
class ScreenDrawing;
class SkillClient;
class SkillDefinition;

class UISkillSlot : public UISlotBase {
public:
    UISkillSlot();
    UISkillSlot(const UISkillSlot& other) = default;

    void draw() override;
    bool drawsOnlyImagesAndText() const override { return true; }
    void update(float seconds) override;
    void clicked(int button, bool down, int x, int y) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    void playerClassChanged(int classIndex) override;
    bool isVisible(bool checkMenu) const override;
    bool parseParm(const String& key, TextParser& parser) override;

    void getSlotInfo(int& kind, int& first, int& second) const override;
    void setSlot(int first, int second) override;
    void resetSlot() override { setSlot(-1, -1); }
    int getSlotDatabaseIndex() const override { return -1; }
    void setSlotDatabaseIndex(int) override {}
    bool locateContent() override { return true; }
    void addedToHotbar() override;
    bool useContent(bool repeat) override;

    // The skill found at the last update; null when the trees have none there.
    const SkillDefinition* getSkill() const { return skill; }
    int getLevel() const;
    // A player that has the skill at level 1 or more.
    bool hasSkill() const;
    int getTree() const { return skillTree; }
    int getIndex() const { return skillIndex; }

private:
    // Where the skill stands on the tree, in the owning menu's space.
    bool getTreePlace(Vector2& place) const;
    bool getTreePlaceOf(int tree, int slot, Vector2& place) const;
    // The corners of the line to a linked skill, in screen space.
    bool getLinkLine(const SkillClient* linked, Vector2& start, Vector2& end) const;
    void drawLink(ScreenDrawing& drawing, const SkillClient* linked) const;
    // Why the skill cannot be used now, for a quick-use slot's tooltip.
    void appendUseRefusals(const PlayerClient& p, const SkillClient& replica, String& text) const;

    int32_t skillTree = -1;
    int32_t skillIndex = -1;
    const SkillDefinition* skill = nullptr;
    bool canPickup = true;
    int32_t minPointsToShow = -1;
    int32_t maxPointsToShow = -1;
    bool iconOnly = false;
    bool hideNumbers = false;
    bool manaHint = false;
    UITexture outline;
};

// The two point buttons; each finds its skill slot as its parent widget.
class UISkillSlotIncrease : public UIWidget {
public:
    UISkillSlotIncrease() { canClick_ = true; }
    void draw() override;
    void clicked(int button, bool down, int x, int y) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    // The parent has its skill, below its highest level, and the points are there.
    bool applies() const;
};

class UISkillSlotDecrease : public UIWidget {
public:
    UISkillSlotDecrease() { canClick_ = true; }
    void draw() override;
    void clicked(int button, bool down, int x, int y) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    // The parent's skill is above its starting level.
    bool applies() const;
};

// One skill of the selected recruit: its icon, outlined once learnt, and its level.
class UISkillSlotRecruit : public UIWidget {
public:
    UISkillSlotRecruit();

    void draw() override;
    void update(float seconds) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    bool parseParm(const String& key, TextParser& parser) override;

    const SkillDefinition* getSkill() const { return definition; }
    int getLevel() const { return level; }

private:
    int32_t skillIndex = -1;
    const SkillDefinition* definition = nullptr;  // found again every frame
    int32_t level = -1;
    UITexture outline;
};
