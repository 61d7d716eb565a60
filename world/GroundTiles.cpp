/*
 * Works out which ground shaders meet on a tile and how strongly they show at its corners, and
 * names the shader resources that draw them. blendTile replaces neighbours that do not blend by
 * the tile's own ground, sorts the rest into layers and turns the positions around a corner into
 * opacities. ResourceGroundShaders turns names and layer lists into resource handles and reads
 * blending groups from the shader keywords.
 */
#include "world/GroundTiles.h"

#include <algorithm>
#include <cmath>

#include "foundation/FileSystem.h"
#include "foundation/UserVarSystem.h"
#include "world/ShaderKeywords.h"

GroundShaderSource* GroundShaderSource::instance_ = nullptr;

namespace {

// The four neighbourhood positions each corner covers.
constexpr int cornerPositions[4][4] = {{3, 4, 6, 7}, {4, 5, 7, 8}, {1, 2, 4, 5}, {0, 1, 3, 4}};

bool blendsApart(const GroundBlendInfo* tile, const GroundBlendInfo* neighbour)
{
    // A shader without a definition, or one marked dontBlend on either side, counts as the same
    // ground.
    if (!tile || !neighbour || tile->dontBlend || neighbour->dontBlend)
        return false;
    return tile->group != neighbour->group;
}

}

CornerWeights::CornerWeights(std::initializer_list<unsigned char> values)
{
    for (unsigned char value : values) {
        if (count_ == maxLayers)
            break;
        values_[count_++] = value;
    }
}

void CornerWeights::assign(size_t count, unsigned char value)
{
    count_ = (unsigned char)std::min(count, maxLayers);
    std::fill(values_, values_ + count_, value);
}

bool CornerWeights::operator==(const CornerWeights& other) const
{
    // Comparing both ranges by their ends makes different lengths unequal and ignores leftover
    // values past the count.
    return std::equal(begin(), end(), other.begin(), other.end());
}

void blendTile(const TileNeighbourhood& around, Array<int>& layers, CornerWeights (&cornerWeights)[4])
{
    const int own = around.shaders[4];
    // A neighbour that does not blend with the tile shows the tile's own ground.
    int shown[9];
    for (int k = 0; k < 9; ++k)
        shown[k] = k != 4 && blendsApart(around.blending[4], around.blending[k]) ? around.shaders[k] : own;

    layers.clear();
    // The -1 keeps the first place through the sort, since valid shader indices are not below
    // zero; the tile's own shader then replaces it.
    layers.push_back(-1);
    for (int k = 0; k < 9; ++k)
        if (k != 4 && std::find(layers.begin(), layers.end(), shown[k]) == layers.end())
            layers.push_back(shown[k]);
    std::sort(layers.begin(), layers.end());
    layers[0] = own;

    int layerOf[9];
    // std::find returns the first match, so the tile's own ground maps to layer 0 even where the
    // sorted layers hold it again.
    for (int k = 0; k < 9; ++k)
        layerOf[k] = int(std::find(layers.begin(), layers.end(), shown[k]) - layers.begin());

    for (int corner = 0; corner < 4; ++corner) {
        CornerWeights& weights = cornerWeights[corner];
        weights.assign(layers.size(), 0);
        // At most the tile's own layer and one for each neighbour.
        int counts[9] = {};
        for (int position : cornerPositions[corner])
            ++counts[size_t(layerOf[position])];
        if (counts[0] != 0)
            weights[0] = 255;
        // Layers are drawn over those below, so a layer's opacity is its share of the positions
        // counted so far. With counts 2, 1, 1 the opacities are 255, 255 / 3 = 85 and 255 / 4
        // rounded to 64. If the own ground is absent, the first layer present gets 255 * n / n =
        // 255, so the corner has an opaque bottom.
        int sum = counts[0];
        for (size_t layer = 1; layer < layers.size(); ++layer) {
            const int n = counts[layer];
            if (n == 0)
                continue;
            const double opacity = std::floor(255.0 * n / double(sum + n) + 0.5);
            weights[layer] = (unsigned char)std::clamp(opacity, 0.0, 255.0);
            sum += n;
        }
    }
}

void ResourceGroundShaders::getShader(const String& name, ResourceHandle& handle)
{
    if (name.empty())
        return;
    String file = name;
    FileSystem::removeExtension(file);
    handle.loadResource(file + ".sdr", 1);
}

void ResourceGroundShaders::getBlendedTileShader(const Array<int>& layers, ResourceHandle& handle)
{
    // The order of layers is part of the name: layers 12 and 5 give "BT 12 5.sdr", a different
    // resource from "BT 5 12.sdr".
    String name = "BT";
    for (int layer : layers)
        name.appendFormat(" %d", layer);
    handle.loadResource(name + ".sdr", 2);
}

bool ResourceGroundShaders::getBlendInfo(int shaderHandle, GroundBlendInfo& out) const
{
    ResourceManager* manager = ResourceManager::instance();
    const ShaderKeywords* keywords = ShaderKeywords::instance();
    // The range check comes before the index is used for a name, and it also turns away the -1 of
    // a tile without ground.
    if (!manager || !keywords || shaderHandle < 0 || shaderHandle >= manager->getRecordCount())
        return false;
    ShaderKeywords::Blending blending;
    if (!keywords->getBlending(manager->getResourceNameByIndex(shaderHandle), blending))
        return false;
    out.group = blending.group;
    out.dontBlend = blending.dontBlend;
    return true;
}

int ResourceGroundShaders::getGroundDetail() const
{
    const UserVarSystemBase* vars = UserVarSystemBase::instance();
    const String value = vars ? vars->getString("r_groundDetail") : String();
    return value.empty() ? 2 : value.toInt();
}
