/*
 * Turns the text of tag lists and skins into lookup tables, and writes tag lists back as text. In
 * both classes load creates the resource and hands the text to parse, which reads one record per
 * line. Tags first hold only a bone name; bind later turns it into a bone index, which buildText
 * translates back through the skeleton. Skin records are keyed by surface id, and both the parser
 * and the setters go through surfaceFor, so an id has one record.
 */
#include "render/model/ModelText.h"

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "render/model/ModelFiles.h"
#include "render/model/ModelProcessors.h"

// ---------------------------------------------------------------------------
// Tags

Resource* TagsResource::load(const String& /*fileName*/, char* data, int size, int /*parameter*/)
{
    auto* tags = new TagsResource();
    tags->parse(data, size);
    tags->setKeepData(false);
    return tags;
}

void TagsResource::parse(const char* text, int size)
{
    TextParser parser;
    parser.setBuffer(text, size, true);
    String name;
    while (parser.readToken(name, true)) {
        // The name may come from a later line, but the eight fields must share its line. A short
        // line has been read to its end when the count fails, so the next pass starts on a new
        // line.
        String fields[8];
        int found = 0;
        while (found < 8 && parser.readToken(fields[found], false))
            ++found;
        if (found < 8) {
            logWarning("Tag %s is missing values and was skipped\n", name.c_str());
            continue;
        }
        ModelTag tag;
        tag.name = name;
        tag.boneName = fields[0];
        tag.position = Vector3(parseDecimal(fields[1]), parseDecimal(fields[2]), parseDecimal(fields[3]));
        // The text gives w first, in fields[4], while the constructor takes it last. buildText
        // writes the same w x y z order.
        tag.rotation = Quaternion(parseDecimal(fields[5]), parseDecimal(fields[6]), parseDecimal(fields[7]),
                                  parseDecimal(fields[4]));
        tags_.push_back(tag);
        // Anything else on the line is not part of the tag.
        String rest;
        // Without this, a tenth token would be taken as the name of the next tag.
        while (parser.readToken(rest, false)) {}
    }
}

ModelTag* TagsResource::getTag(int index)
{
    return index >= 0 && index < tags_.count() ? &tags_[index] : nullptr;
}

const ModelTag* TagsResource::getTag(int index) const
{
    return index >= 0 && index < tags_.count() ? &tags_[index] : nullptr;
}

int TagsResource::findTag(const String& name) const
{
    // Duplicate names are not removed by parse; the first in file order wins.
    for (int i = 0; i < tags_.count(); ++i)
        if (tags_[i].name.compareNoCase(name) == 0)
            return i;
    return -1;
}

void TagsResource::bind(const SkeletonResource* skeleton)
{
    // A null skeleton leaves the list unbound, so a later call can still bind it. Once bound,
    // another skeleton changes nothing.
    if (bound_ || !skeleton)
        return;
    for (ModelTag& tag : tags_)
        tag.bone = skeleton->findBone(tag.boneName);
    bound_ = true;
}

String TagsResource::buildText(const SkeletonResource* skeleton) const
{
    String text;
    for (const ModelTag& tag : tags_) {
        // A tag whose bone the skeleton lacks keeps the name it was given,
        // so that writing the list back loses nothing.
        String bone = skeleton && tag.bone >= 0 && tag.bone < skeleton->getNumBones()
                          ? String(skeleton->getBoneName(tag.bone))
                          : tag.boneName;
        // Quotes keep the name a single token for parse. Unquoted, "left hand" would fill
        // fields[0] and fields[1], putting "hand" where position x belongs.
        if (bone.empty() || bone.find(" ") >= 0)
            bone = "\"" + bone + "\"";
        text.appendFormat("%s %s ", tag.name.c_str(), bone.c_str());
        text.appendFormat("%f %f %f ", tag.position.x, tag.position.y, tag.position.z);
        text.appendFormat("%f %f %f %f\n", tag.rotation.w, tag.rotation.x, tag.rotation.y, tag.rotation.z);
    }
    return text;
}

bool TagsResource::write(const String& fileName, const SkeletonResource* skeleton) const
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    return files->writeTextFile(fileName, files->getExpansionKind(fileName), buildText(skeleton));
}

void TagsResource::printInfo(const ResourceHandle& /*handle*/)
{
    logPrint("NumTags - %d\n", tags_.count());
}

// ---------------------------------------------------------------------------
// Skins

Resource* Skin::load(const String& /*fileName*/, char* data, int size, int /*parameter*/)
{
    auto* skin = new Skin();
    skin->parse(data, size);
    skin->setKeepData(false);
    return skin;
}

void Skin::parse(const char* text, int size)
{
    TextParser parser;
    parser.setBuffer(text, size, true);
    // Stays in force across lines until the next "dir", which replaces it instead of adding to it.
    String folder;
    String token;
    while (parser.readToken(token, true)) {
        if (token.compareNoCase("dir") == 0) {
            folder = parser.getToken(false);
            FileSystem::normalizeDirectory(folder);
        } else if (token.compareNoCase("surface") == 0) {
            String id;
            String shader;
            // An entry without both id and shader adds no surface.
            if (!parser.readToken(id, false) || !parser.readToken(shader, false))
                continue;
            // A repeated id reuses its record, so the later line overrides the earlier one.
            ModelSurface& surface = surfaceFor(id.toInt());
            surface.shaderName = folder + shader;
            ModelProcessors::getShader(surface.shaderName, surface.shader, shaderKind);
            // Set again on each entry, because a reused record may still carry noHighlight from an
            // earlier line.
            surface.highlightable = true;
            String flag;
            while (parser.readToken(flag, false))
                if (flag.compareNoCase("noHighlight") == 0)
                    surface.highlightable = false;
        }
    }
}

const ModelSurface* Skin::getSurface(int index) const
{
    return index >= 0 && index < surfaces_.count() ? &surfaces_[index] : nullptr;
}

ModelSurface* Skin::findSurface(int surfaceId)
{
    for (ModelSurface& surface : surfaces_)
        if (surface.surfaceId == surfaceId)
            return &surface;
    return nullptr;
}

ModelSurface& Skin::surfaceFor(int surfaceId)
{
    if (ModelSurface* surface = findSurface(surfaceId))
        return *surface;
    surfaces_.emplace_back();
    surfaces_.back().surfaceId = surfaceId;
    // The reference points into surfaces_, so the callers finish with it before adding another
    // surface.
    return surfaces_.back();
}

ResourceHandle Skin::getSurfaceShader(int surfaceId)
{
    // Lookups don't add a record for an unknown id, unlike the setters.
    ModelSurface* surface = findSurface(surfaceId);
    return surface ? surface->shader : ResourceHandle();
}

bool Skin::isSurfaceHighlightable(int surfaceId)
{
    ModelSurface* surface = findSurface(surfaceId);
    return surface ? surface->highlightable : true;
}

void Skin::setSurfaceShader(int surfaceId, const ResourceHandle& shader)
{
    // Changes the handle alone; shaderName keeps its previous text.
    surfaceFor(surfaceId).shader = shader;
}

void Skin::setSurfaceShaderByName(int surfaceId, const String& name)
{
    ModelSurface& surface = surfaceFor(surfaceId);
    surface.shaderName = name;
    // The name is used whole: no "dir" folder is put before it.
    ModelProcessors::getShader(name, surface.shader, shaderKind);
}

void Skin::copyFrom(const Skin& other)
{
    // Replaces the whole list, so surfaces that only this skin had are gone.
    surfaces_ = other.surfaces_;
}
