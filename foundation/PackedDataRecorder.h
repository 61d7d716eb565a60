#pragma once
// A cursor for a run of plain values recorded into a stream's object.
//
// In object mode the stream's typed writers record each value through a call
// that finds the innermost object, and its lists may grow at any value. A
// recorder finds the object once and makes room in its lists for the run's
// most values at once, so that each value is a few stores made inline. The
// object holds exactly what the stream's writers would have recorded for the
// same values.
//
// Its writers are forced inline: a call a value is what it saves.
//
// While a recorder is open its stream is written only through it. Outside
// object mode (a stream written directly, or with the object bypassed) every
// value goes to the stream's own writer.

#include <algorithm>
#include <cstdint>

#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"

class PackedDataRecorder {
public:
    // maxValues: the most values the run records (more still go in, after growing).
    PackedDataRecorder(PackedData& stream, int maxValues) : stream_(&stream)
    {
        PackedDataObject* top = stream.getObject();
        if (!stream.isObjectMode() || stream.isBypassObject() || !top)
            return;
        object_ = top->innermost();
        PackedDataObject& o = *object_;
        const size_t room = maxValues > 0 ? size_t(maxValues) : 0;
        makeRoom(o.parms_, room);
        makeRoom(o.ints_, room);
        makeRoom(o.floats_, room);
        makeRoom(o.bools_, room);
    }
    PackedDataRecorder(const PackedDataRecorder&) = delete;
    PackedDataRecorder& operator=(const PackedDataRecorder&) = delete;

    // The values of the stream's writers of the same names.
    [[gnu::always_inline]] void writeInt(int32_t value, int bits = 32, bool resend = false)
    {
        if (!object_) {
            stream_->writeInt(value, bits, resend);
            return;
        }
        addInt(uint32_t(value), bits, true, resend);
    }
    [[gnu::always_inline]] void writeUInt(uint32_t value, int bits = 32, bool resend = false)
    {
        if (!object_) {
            stream_->writeUInt(value, bits, resend);
            return;
        }
        addInt(value, bits, false, resend);
    }
    [[gnu::always_inline]] void writeBool(bool value, bool resend = false)
    {
        if (!object_) {
            stream_->writeBool(value, resend);
            return;
        }
        add(PackedDataParmType::Bool, object_->bools_.count(), 1, true, resend);
        object_->bools_.push_back(value ? 1 : 0);
    }
    [[gnu::always_inline]] void writeFloat(float value, bool resend = false)
    {
        if (!object_) {
            stream_->writeFloat(value, resend);
            return;
        }
        add(PackedDataParmType::Float, object_->floats_.count(), 32, true, resend);
        object_->floats_.push_back(value);
    }

private:
    // Grown as push_back grows a list, at most once for the run.
    template <typename T>
    static void makeRoom(Array<T>& list, size_t room)
    {
        if (list.capacity() - list.size() < room)
            list.reserve(std::max(list.size() + room, list.capacity() * 2));
    }
    [[gnu::always_inline]] void addInt(uint32_t value, int bits, bool isSigned, bool resend)
    {
        add(PackedDataParmType::Int, object_->ints_.count(), bits < 1 || bits > 32 ? 32 : bits, isSigned, resend);
        object_->ints_.push_back(value);
    }
    // The parameter, made whole by the object's own adder.
    [[gnu::always_inline]] void add(PackedDataParmType type, int index, int bits, bool isSigned, bool resend)
    {
        object_->appendParm(type, index, bits, resend, isSigned);
    }

    PackedData* stream_;
    PackedDataObject* object_ = nullptr;
};
