// glTF 2.0 binary model files, read through tinygltf within our own bounds.
//
// tinygltf parses the container and the JSON but trusts the indices, offsets and counts it
// hands back, so every one is checked here before it is followed. The JSON chunk goes through
// the engine's bounded JSON reader first, which refuses deep nesting and oversized lists before
// tinygltf builds anything, and lets the counts be checked while they are still numbers. Files
// are read from bytes only: no external buffers or images are ever opened, and embedded images
// are skipped, as materials come by name.

// tinygltf 2.7 uses std::ofstream in its writer even without file access.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/engine/api/model.h"
#include "platform/engine/data_files.h"

namespace engine {

namespace {

using Limits = ModelLimits;

/// A reason a file is refused; thrown inside the reader only, caught at its edge.
struct Refused {
    // The text names only the place inside the file, such as "nodes[3]"; parseGlb puts the file's
    // name in front when it builds the error.
    std::string why;
};

// Never returns, so it can end a switch branch or guard the lines after it. The throw unwinds
// whatever reader is running up to parseGlb, which drops the half-filled asset and returns null.
[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }

// Puts the bytes together low byte first, so it works at any alignment. Each byte is widened
// before its shift, as a top byte of 0x80 or more would not fit a signed int once moved up 24
// bits. The caller makes sure that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// These are the values readU32 gives for the four characters in file order: 67 6C 54 46 reads as
// 0x46546C67.
constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

struct Container {
    // Points into the caller's bytes and copies nothing, so it is good only while those live.
    std::string_view json;
    std::uint64_t binBytes = 0;  ///< Size of the BIN chunk; 0 without one.
};

// Walks the layout by fixed offsets: a 12-byte header, the JSON chunk's size and type at 12 and
// 16, its text at 20, then perhaps a BIN chunk. Sizes are held in 64 bits so that sums of 32-bit
// fields cannot wrap. With 100 bytes of JSON, binAt is 120: a length of 120 means no BIN chunk,
// and a length of 160 leaves room for at most 32 bytes of it.
Container readContainer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || readU32(bytes.data()) != kMagic) refuse("not a glTF binary file");
    if (readU32(bytes.data() + 4) != 2) refuse("glTF version " + std::to_string(readU32(bytes.data() + 4)) + " (only 2 is read)");
    const std::uint64_t length = readU32(bytes.data() + 8);
    // The declared length may be smaller than the bytes given, and from here on it is the declared
    // length that bounds the chunks.
    if (length > bytes.size()) refuse("the file is cut short (" + std::to_string(bytes.size()) + " of " + std::to_string(length) + " bytes)");
    // 20 is the file header plus one chunk header. The first check only covered the reads up to
    // byte 12, so this one has to come before those at 12 and 16.
    if (length < 20) refuse("the file has no JSON chunk");
    const std::uint64_t jsonBytes = readU32(bytes.data() + 12);
    if (readU32(bytes.data() + 16) != kJsonChunk) refuse("the first chunk is not JSON");
    if (jsonBytes == 0 || 20 + jsonBytes > length) refuse("the JSON chunk runs past the end of the file");
    if (jsonBytes % 4 != 0) refuse("the JSON chunk is not padded to 4 bytes");
    Container c;
    c.json = {reinterpret_cast<const char*>(bytes.data() + 20), static_cast<std::size_t>(jsonBytes)};
    const std::uint64_t binAt = 20 + jsonBytes;
    if (binAt < length) {
        // The header must fit before its size and type are read just below.
        if (binAt + 8 > length) refuse("the BIN chunk header is cut short");
        const std::uint64_t binBytes = readU32(bytes.data() + binAt);
        if (readU32(bytes.data() + binAt + 4) != kBinChunk) refuse("the second chunk is not BIN");
        // Only an overrun is refused; bytes left over after the BIN chunk are not looked at.
        if (binAt + 8 + binBytes > length) refuse("the BIN chunk runs past the end of the file");
        if (binBytes < 4 || binBytes % 4 != 0) refuse("the BIN chunk is not padded to 4 bytes");
        c.binBytes = binBytes;
    }
    return c;
}

// A missing list counts as empty, while a key that holds something else is refused. That is what
// lets precheck index the lists by number after counting them.
std::size_t listSize(const detail::DataJson& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end()) return 0;
    if (!it->is_array()) refuse(std::string("\"") + key + "\" is not a list");
    return it->size();
}

// The limit itself is still allowed; one more is refused.
void checkCount(const detail::DataJson& doc, const char* key, std::size_t limit, const char* what) {
    const std::size_t n = listSize(doc, key);
    if (n > limit) refuse(std::to_string(n) + " " + what + " (at most " + std::to_string(limit) + ")");
}

// The fallback stands for a missing key only; a value of the wrong kind is refused. Callers pick a
// fallback that their own check then judges, such as a buffer number one past the last.
std::uint64_t unsignedAt(const detail::DataJson& o, const char* key, std::uint64_t fallback, const std::string& where) {
    const auto it = o.find(key);
    if (it == o.end()) return fallback;
    if (!it->is_number_unsigned()) refuse(where + "." + key + " is not a whole number of at least 0");
    return it->get<std::uint64_t>();
}

/// What tinygltf reads without checking: counts, buffer views against their buffers, and the
/// image views it takes a pointer into.
void precheck(const detail::DataJson& doc, const Container& c) {
    // Comes first, as the lookups by key below need an object.
    if (!doc.is_object()) refuse("the JSON chunk is not an object");
    // Besides the limit, each call proves that its key is a list or absent, which the loops over
    // buffers, views and images below count on.
    checkCount(doc, "nodes", Limits::kMaxNodes, "nodes");
    checkCount(doc, "meshes", Limits::kMaxMeshes, "meshes");
    checkCount(doc, "materials", Limits::kMaxMaterials, "materials");
    checkCount(doc, "skins", Limits::kMaxSkins, "skins");
    checkCount(doc, "animations", Limits::kMaxClips, "clips");
    checkCount(doc, "buffers", 16, "buffers");
    checkCount(doc, "images", 64, "images");
    checkCount(doc, "accessors", 4 * Limits::kMaxPrimitives + 4 * Limits::kMaxNodes, "accessors");
    checkCount(doc, "bufferViews", 4 * Limits::kMaxPrimitives + 4 * Limits::kMaxNodes, "buffer views");

    // Declared sizes by buffer number, filled in file order so that the view checks below can look
    // them up.
    std::vector<std::uint64_t> bufferBytes;
    if (doc.contains("buffers"))
        for (std::size_t i = 0; i < doc["buffers"].size(); ++i) {
            const auto& b = doc["buffers"][i];
            const std::string where = "buffers[" + std::to_string(i) + "]";
            if (!b.is_object()) refuse(where + " is not an object");
            const std::uint64_t n = unsignedAt(b, "byteLength", 0, where);
            // The fallback of 0 makes a missing size and a size of zero the same refusal.
            if (n == 0) refuse(where + " has no byteLength");
            if (b.contains("uri")) {
                // rfind from position 0 can only match at the very start, so this is a test for
                // the prefix.
                const bool embedded = b["uri"].is_string() && b["uri"].get<std::string>().rfind("data:", 0) == 0;
                if (!embedded) refuse(where + " is an outside file, and only data inside the file is read");
            } else if (i != 0 || n > c.binBytes) {
                // Without a uri only buffer 0 can stand for the BIN chunk. It may declare less
                // than the chunk holds, since the chunk is padded: 30 bytes in a chunk of 32 pass,
                // 33 do not.
                refuse(where + " is missing: the file's BIN chunk holds " + std::to_string(c.binBytes) + " bytes, not " +
                       std::to_string(n));
            }
            bufferBytes.push_back(n);
        }
    if (doc.contains("bufferViews"))
        for (std::size_t i = 0; i < doc["bufferViews"].size(); ++i) {
            const auto& v = doc["bufferViews"][i];
            const std::string where = "bufferViews[" + std::to_string(i) + "]";
            if (!v.is_object()) refuse(where + " is not an object");
            const std::uint64_t buffer = unsignedAt(v, "buffer", bufferBytes.size(), where);
            // A view without a "buffer" key got the buffer count as its number, so it ends here
            // too.
            if (buffer >= bufferBytes.size()) refuse(where + " names a missing buffer");
            const std::uint64_t offset = unsignedAt(v, "byteOffset", 0, where);
            const std::uint64_t length = unsignedAt(v, "byteLength", 0, where);
            // Compares with the room left after the offset, as offset + length could wrap in 64
            // bits. In a buffer of 100 with offset 60, a length of 40 passes and 41 is refused.
            // The offset test must stay in front, or the subtraction would wrap.
            if (length == 0 || offset > bufferBytes[buffer] || length > bufferBytes[buffer] - offset)
                refuse(where + " runs past the end of its buffer");
        }
    // 0 without a list, so that any view an image names is then refused.
    const std::size_t views = listSize(doc, "bufferViews");
    if (doc.contains("images"))
        for (std::size_t i = 0; i < doc["images"].size(); ++i) {
            const auto& im = doc["images"][i];
            const std::string where = "images[" + std::to_string(i) + "]";
            if (!im.is_object()) refuse(where + " is not an object");
            if (im.contains("bufferView") && unsignedAt(im, "bufferView", 0, where) >= views)
                refuse(where + " names a missing buffer view");
        }
}

// Accessors

std::size_t componentBytes(int type) {
    // 0 marks an unknown type, which AccessorView refuses before the size is used.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// 2x2 and 3x3 matrices fall to 0 and so are refused by AccessorView; nothing in this reader asks
// for them.
std::size_t componentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

/// A checked view of an accessor's elements.
class AccessorView {
public:
    // Does all the bounds work once, so that real and whole can read without checks of their own.
    // The view borrows the model's bytes and must not outlive it.
    AccessorView(const tinygltf::Model& m, int index, std::string where) : where_(std::move(where)) {
        if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) refuse(where_ + " names a missing accessor");
        const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
        if (a.sparse.isSparse) refuse(where_ + ": sparse accessors are not read");
        count_ = a.count;
        componentType_ = a.componentType;
        normalized_ = a.normalized;
        components_ = componentCount(a.type);
        const std::size_t bytes = componentBytes(a.componentType);
        if (components_ == 0 || bytes == 0) refuse(where_ + ": unknown accessor type");
        elementBytes_ = bytes * components_;
        // An empty accessor needs no buffer view and leaves data_ null, so nothing may be read
        // from it. Leaving here also keeps count_ - 1 below from wrapping.
        if (count_ == 0) return;
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
            refuse(where_ + ": the accessor has no buffer view");
        const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size()) refuse(where_ + ": missing buffer");
        const tinygltf::Buffer& b = m.buffers[static_cast<std::size_t>(v.buffer)];
        // A stride of 0 means that the elements are packed with no gaps.
        stride_ = v.byteStride ? v.byteStride : elementBytes_;
        // A stride shorter than an element would make neighbours overlap.
        if (stride_ < elementBytes_ || stride_ > 252) refuse(where_ + ": bad byte stride");
        const std::uint64_t viewEnd = std::uint64_t{v.byteOffset} + v.byteLength;
        // Measured against the bytes tinygltf really holds; precheck could only compare sizes the
        // file declares, and an embedded data buffer may decode to fewer.
        if (v.byteOffset > b.data.size() || viewEnd > b.data.size()) refuse(where_ + ": the buffer view runs past its buffer");
        // A count this large cannot fit any view of a file within the size limit, and below it the
        // product stays far inside 64 bits.
        if (count_ > (std::uint64_t{1} << 32)) refuse(where_ + ": the accessor runs past its buffer view");
        // The last element needs its own bytes but not the gap after it. Three elements of 12
        // bytes at stride 16 need 2 * 16 + 12 = 44 bytes, not 48.
        const std::uint64_t need = std::uint64_t{a.byteOffset} + std::uint64_t{stride_} * (count_ - 1) + elementBytes_;
        if (need > v.byteLength) refuse(where_ + ": the accessor runs past its buffer view");
        // Set only after every check has passed.
        data_ = b.data.data() + v.byteOffset + a.byteOffset;
    }

    std::size_t count() const { return count_; }
    std::size_t components() const { return components_; }
    int componentType() const { return componentType_; }

    // Call this before reading elements: it settles how many components there are, which real and
    // whole do not check, and that the stored type is one the caller can take.
    void expect(std::initializer_list<std::size_t> components, std::initializer_list<int> types) const {
        if (std::find(components.begin(), components.end(), components_) == components.end() ||
            std::find(types.begin(), types.end(), componentType_) == types.end())
            refuse(where_ + ": unexpected accessor type");
    }

    /// Component `c` of element `i` as a float (normalised integers to 0..1 or -1..1); finite.
    float real(std::size_t i, std::size_t c) const {
        // Neither index is checked here: i must be below count() and c below components(). The
        // stride steps between elements, the component size within one.
        const std::uint8_t* p = data_ + i * stride_ + c * componentBytes(componentType_);
        float f = 0;
        switch (componentType_) {
        // Copied rather than cast, as the file may place the value at an address not aligned for a
        // float.
        case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
        // Normalised, 255 becomes 1 and 51 becomes 0.2; otherwise the number is kept as it is.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = normalized_ ? *p / 255.0f : *p; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: f = normalized_ ? whole(i, c) / 65535.0f : static_cast<float>(whole(i, c)); break;
        // The signed range has one more step below zero: -128 / 127 is about -1.008, so it is held
        // at -1.
        case TINYGLTF_COMPONENT_TYPE_BYTE: f = normalized_ ? std::max(static_cast<std::int8_t>(*p) / 127.0f, -1.0f) : static_cast<std::int8_t>(*p); break;
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            f = normalized_ ? std::max(s / 32767.0f, -1.0f) : s;
            break;
        }
        // Only unsigned int is left by now. Values above 2^24 may be rounded, as a float cannot
        // hold each of them.
        default: f = static_cast<float>(whole(i, c)); break;
        }
        // Only stored floats can fail this. Bounds, normals and key times are worked out from
        // these values without testing for NaN again.
        if (!std::isfinite(f)) refuse(where_ + ": a value is not a finite number");
        return f;
    }

    // The stored integer as it is, with the normalised flag ignored; used for joint numbers and
    // vertex indices, where scaling would be wrong. Signed and float types are refused.
    std::uint32_t whole(std::size_t i, std::size_t c) const {
        const std::uint8_t* p = data_ + i * stride_ + c * componentBytes(componentType_);
        switch (componentType_) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return readU32(p);
        default: refuse(where_ + ": expected whole numbers");
        }
    }

    const std::string& where() const { return where_; }

private:
    // The path of the accessor in the file, such as "meshes[0].primitives[1].POSITION", put in
    // front of each refusal.
    std::string where_;
    // Start of element 0 inside the model's own buffer; null while count_ is 0.
    const std::uint8_t* data_ = nullptr;
    std::size_t count_ = 0, components_ = 0, elementBytes_ = 0, stride_ = 0;
    int componentType_ = 0;
    bool normalized_ = false;
};

/// An accessor's element count, so a limit is met before its bounds are looked at.
std::size_t accessorCount(const tinygltf::Model& m, int index, const std::string& where) {
    // Repeats the constructor's index check, because callers come here before they build a view.
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) refuse(where + " names a missing accessor");
    // The file's own claim, not yet held against any buffer: good for testing a limit, not for
    // reading.
    return m.accessors[static_cast<std::size_t>(index)].count;
}

/// Keeps the running totals the limits are about.
struct Budget {
    // One set of totals serves the whole file, so many small meshes or clips meet the same limits
    // as one big one. Data shared by several primitives is counted each time, as each gets its own
    // copy.
    std::size_t vertices = 0, indices = 0, primitives = 0, keys = 0;
    void take(std::size_t& used, std::size_t n, std::size_t limit, const char* what) {
        // used never passes limit, so the subtraction cannot wrap, whereas used + n could with a
        // huge count. With a limit of 100 and 90 used, 10 more pass and 11 are refused. This holds
        // only while each total is always taken against the same limit.
        if (n > limit - used) refuse("more than " + std::to_string(limit) + " " + what);
        used += n;
    }
};

// Meshes

void readPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& src, const std::string& where, Budget& budget,
                   MeshPrimitive& out) {
    const auto position = src.attributes.find("POSITION");
    if (position == src.attributes.end()) refuse(where + " has no positions");
    // Charged before the view is built and before anything is resized, so a huge count is turned
    // away without allocating for it.
    budget.take(budget.vertices, accessorCount(m, position->second, where + ".POSITION"), Limits::kMaxVertices, "vertices");
    const AccessorView pos(m, position->second, where + ".POSITION");
    pos.expect({3}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
    // The vertex count that every other attribute must match and every index must stay below.
    const std::size_t n = pos.count();
    out.positions.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.positions[i] = {pos.real(i, 0), pos.real(i, 1), pos.real(i, 2)};
        out.bounds.add(out.positions[i]);
    }
    // The loops below run to n on every attribute, so a shorter one would be read past its end.
    auto sameCount = [&](const AccessorView& a) {
        if (a.count() != n) refuse(a.where() + " has " + std::to_string(a.count()) + " entries for " + std::to_string(n) + " positions");
    };
    if (auto it = src.attributes.find("NORMAL"); it != src.attributes.end()) {
        const AccessorView a(m, it->second, where + ".NORMAL");
        a.expect({3}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
        sameCount(a);
        out.normals.resize(n);
        // Brought to unit length here, so a file whose normals are scaled is still accepted.
        for (std::size_t i = 0; i < n; ++i) out.normals[i] = math::normalized({a.real(i, 0), a.real(i, 1), a.real(i, 2)});
    }
    if (auto it = src.attributes.find("TEXCOORD_0"); it != src.attributes.end()) {
        const AccessorView a(m, it->second, where + ".TEXCOORD_0");
        a.expect({2}, {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
        sameCount(a);
        out.uvs.resize(n);
        for (std::size_t i = 0; i < n; ++i) out.uvs[i] = {a.real(i, 0), a.real(i, 1)};
    }
    const auto joints = src.attributes.find("JOINTS_0");
    const auto weights = src.attributes.find("WEIGHTS_0");
    // The two tests differ exactly when one of the pair is present and the other missing.
    if ((joints == src.attributes.end()) != (weights == src.attributes.end())) refuse(where + " has joints without weights or the other way round");
    if (joints != src.attributes.end()) {
        const AccessorView j(m, joints->second, where + ".JOINTS_0");
        // Both types fit the 16-bit joint numbers that readSkins later goes through.
        j.expect({4}, {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
        const AccessorView w(m, weights->second, where + ".WEIGHTS_0");
        w.expect({4}, {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
        sameCount(j);
        sameCount(w);
        out.joints.resize(n);
        out.weights.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            glm::vec4 wt{w.real(i, 0), w.real(i, 1), w.real(i, 2), w.real(i, 3)};
            // Must come before the sum, where a negative weight could cancel a positive one and
            // leave a divisor near zero.
            if (wt.x < 0 || wt.y < 0 || wt.z < 0 || wt.w < 0) refuse(w.where() + ": a weight is below 0");
            const float sum = wt.x + wt.y + wt.z + wt.w;
            // Weights are scaled to add up to 1: 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0. A vertex
            // with no weight at all follows its first joint, which avoids dividing by zero.
            out.weights[i] = sum > 0 ? wt / sum : glm::vec4(1, 0, 0, 0);
            // These are places in a skin's joint list, not node numbers. Which skin is not known
            // yet, so readSkins checks their range.
            out.joints[i] = {j.whole(i, 0), j.whole(i, 1), j.whole(i, 2), j.whole(i, 3)};
        }
    }
    // tinygltf gives -1 when a primitive has no index list.
    if (src.indices >= 0) {
        budget.take(budget.indices, accessorCount(m, src.indices, where + ".indices"), Limits::kMaxIndices, "indices");
        const AccessorView a(m, src.indices, where + ".indices");
        a.expect({1}, {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT});
        out.indices.resize(a.count());
        for (std::size_t i = 0; i < a.count(); ++i) {
            out.indices[i] = a.whole(i, 0);
            // Checked as it is read, because the normals below index the positions without a test.
            if (out.indices[i] >= n) refuse(a.where() + ": index " + std::to_string(out.indices[i]) + " is past the " + std::to_string(n) + " vertices");
        }
    } else {
        // Vertices used in plain order get the list 0, 1, 2 and so on, so later code only has to
        // handle indexed triangles. The made-up list counts towards the index limit too.
        budget.take(budget.indices, n, Limits::kMaxIndices, "indices");
        out.indices.resize(n);
        for (std::size_t i = 0; i < n; ++i) out.indices[i] = static_cast<std::uint32_t>(i);
    }
    // Placed after both branches, so it covers an unindexed primitive with, say, 7 vertices as
    // well.
    if (out.indices.size() % 3 != 0) refuse(where + ": the triangle list is not a whole number of triangles");
    if (out.normals.empty()) {
        // Area-weighted face normals summed at each corner.
        out.normals.assign(n, Vector3{0, 0, 0});
        for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3) {
            const std::uint32_t a = out.indices[t], b = out.indices[t + 1], c = out.indices[t + 2];
            // The cross product is left at its full length, twice the triangle's area, and that
            // gives the weighting. Corners (0,0,0), (2,0,0), (0,2,0) give (0,0,4) for an area of
            // 2. Normalising here would let slivers count as much as large faces.
            const Vector3 face = glm::cross(out.positions[b] - out.positions[a], out.positions[c] - out.positions[a]);
            out.normals[a] += face;
            out.normals[b] += face;
            out.normals[c] += face;
        }
        for (Vector3& v : out.normals) v = math::normalized(v);
    }
    // A negative number means that no material is named and is passed on unchanged. Others index
    // the materials in file order, which readMaterials keeps.
    if (src.material >= 0 && static_cast<std::size_t>(src.material) >= m.materials.size()) refuse(where + " names a missing material");
    out.material = src.material;
}

// Adds one mesh for each in the file, even if none of its primitives is kept, because nodes refer
// to meshes by their place in the list.
void readMeshes(const tinygltf::Model& m, Budget& budget, ModelData& out) {
    for (std::size_t i = 0; i < m.meshes.size(); ++i) {
        const tinygltf::Mesh& src = m.meshes[i];
        MeshData mesh;
        mesh.name = src.name;
        for (std::size_t p = 0; p < src.primitives.size(); ++p) {
            const tinygltf::Primitive& prim = src.primitives[p];
            // Points and lines are no part of a drawn surface.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            // Charged after the skip above, so points and lines use up none of the limit.
            budget.take(budget.primitives, 1, Limits::kMaxPrimitives, "primitives");
            MeshPrimitive primitive;
            readPrimitive(m, prim, "meshes[" + std::to_string(i) + "].primitives[" + std::to_string(p) + "]", budget, primitive);
            mesh.bounds.add(primitive.bounds);
            mesh.primitives.push_back(std::move(primitive));
        }
        out.meshes.push_back(std::move(mesh));
    }
}

// One number of a factor list. A missing or non-finite entry gives the fallback, others are held
// to 0..1000: -2 becomes 0 and 1500 becomes 1000. Clamping before the cast keeps a huge double
// from overflowing the float.
float factor(const std::vector<double>& v, std::size_t i, float fallback) {
    if (i >= v.size()) return fallback;
    const double d = v[i];
    return std::isfinite(d) ? static_cast<float>(std::clamp(d, 0.0, 1000.0)) : fallback;
}

// Bad numbers are replaced here rather than refused. The order must stay that of the file, as
// primitives hold material numbers.
void readMaterials(const tinygltf::Model& m, ModelData& out) {
    for (const tinygltf::Material& src : m.materials) {
        Material mat;
        mat.name = src.name;
        const auto& pbr = src.pbrMetallicRoughness;
        // The colour channels may go above 1, up to the cap in factor; only alpha is held to 1.
        mat.baseColor = {factor(pbr.baseColorFactor, 0, 1), factor(pbr.baseColorFactor, 1, 1), factor(pbr.baseColorFactor, 2, 1),
                         std::min(factor(pbr.baseColorFactor, 3, 1), 1.0f)};
        // The braces make a list of one, so that single numbers go through the same checks as
        // lists.
        mat.roughness = std::min(factor({pbr.roughnessFactor}, 0, 1), 1.0f);
        mat.metallic = std::min(factor({pbr.metallicFactor}, 0, 1), 1.0f);
        // Falls back to 0, so a material that says nothing does not glow.
        mat.emissive = {factor(src.emissiveFactor, 0, 0), factor(src.emissiveFactor, 1, 0), factor(src.emissiveFactor, 2, 0), 1};
        out.materials.push_back(std::move(mat));
    }
}

// Nodes and skins

glm::mat4 matrixOf(const std::vector<double>& v, const std::string& where) {
    // The caller must pass exactly 16 numbers; they are indexed without a check.
    glm::mat4 out(1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // The file lists whole columns one after the other, as glm stores them: c = 3, r = 0
            // reads entry 12, the x of the translation.
            const double d = v[static_cast<std::size_t>(c * 4 + r)];
            if (!std::isfinite(d) || std::abs(d) > 1e6) refuse(where + ": the matrix is not made of finite numbers");
            out[c][r] = static_cast<float>(d);
        }
    return out;
}

/// A node matrix as translation, rotation and scale, as clips animate those (no shear).
void decompose(const glm::mat4& mtx, ModelNode& node) {
    node.translation = Vector3(mtx[3]);
    Vector3 axes[3] = {Vector3(mtx[0]), Vector3(mtx[1]), Vector3(mtx[2])};
    for (int i = 0; i < 3; ++i) node.scale[i] = glm::length(axes[i]);
    // A mirrored matrix has a negative determinant, which no rotation can have, so the flip goes
    // into the x scale. For the diagonal 1, -2, 1 the scale becomes -1, 2, 1 and the rotation a
    // half turn about z; together they give the same matrix. It must happen before the division
    // below, which turns the x axis round to match.
    if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0) node.scale.x = -node.scale.x;
    glm::mat3 rot(1.0f);
    // An axis flattened to zero length has no direction left, so the unit axis stands in and
    // nothing is divided by zero.
    for (int i = 0; i < 3; ++i) rot[i] = node.scale[i] != 0 ? axes[i] / node.scale[i] : Vector3(i == 0, i == 1, i == 2);
    // With shear the axes are not square to each other and the result may not have unit length,
    // hence the normalising.
    node.rotation = glm::normalize(glm::quat_cast(rot));
}

// An absent list gives the fallback; one of the wrong length, or with a number that is not finite
// or is beyond a million either way, is refused.
Vector3 vec3Of(const std::vector<double>& v, Vector3 fallback, const std::string& where) {
    if (v.empty()) return fallback;
    if (v.size() != 3) refuse(where + " does not have three numbers");
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[static_cast<std::size_t>(i)]) || std::abs(v[static_cast<std::size_t>(i)]) > 1e6) refuse(where + " is not made of finite numbers");
        out[i] = static_cast<float>(v[static_cast<std::size_t>(i)]);
    }
    return out;
}

// Needs readMeshes to have run, as mesh numbers are checked against out.meshes. Skin numbers are
// checked against the parsed model instead, because readSkins comes later and itself needs the
// nodes.
void readNodes(const tinygltf::Model& m, ModelData& out) {
    const std::size_t count = m.nodes.size();
    // Sized up front, so a node can set the parent of a child further down the list and the
    // references held in the loop stay good.
    out.nodes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const tinygltf::Node& src = m.nodes[i];
        ModelNode& node = out.nodes[i];
        const std::string where = "nodes[" + std::to_string(i) + "]";
        node.name = src.name;
        // A full matrix wins: translation, rotation and scale given beside it are not read.
        if (src.matrix.size() == 16) {
            decompose(matrixOf(src.matrix, where + ".matrix"), node);
        } else {
            if (!src.matrix.empty()) refuse(where + ".matrix does not have 16 numbers");
            node.translation = vec3Of(src.translation, {0, 0, 0}, where + ".translation");
            node.scale = vec3Of(src.scale, {1, 1, 1}, where + ".scale");
            if (!src.rotation.empty()) {
                if (src.rotation.size() != 4) refuse(where + ".rotation does not have four numbers");
                glm::vec4 q;
                for (int k = 0; k < 4; ++k) {
                    q[k] = static_cast<float>(src.rotation[static_cast<std::size_t>(k)]);
                    if (!std::isfinite(q[k]) || std::abs(q[k]) > 2) refuse(where + ".rotation is not a unit quaternion");
                }
                // A quaternion near zero has no direction to normalise. Lengths a little off 1 are
                // accepted and corrected.
                if (glm::length(q) < 0.5f) refuse(where + ".rotation is not a unit quaternion");
                // The file puts w last and this constructor takes it first: 0, 0, 0, 1 becomes
                // Quaternion(1, 0, 0, 0), no rotation.
                node.rotation = glm::normalize(Quaternion(q.w, q.x, q.y, q.z));
            }
        }
        if (src.mesh >= 0 && static_cast<std::size_t>(src.mesh) >= out.meshes.size()) refuse(where + " names a missing mesh");
        if (src.skin >= 0 && static_cast<std::size_t>(src.skin) >= m.skins.size()) refuse(where + " names a missing skin");
        node.mesh = src.mesh < 0 ? -1 : src.mesh;
        // A skin on a node without a mesh is dropped, so a skin of 0 or more always comes with a
        // mesh. readSkins indexes the meshes on the strength of that.
        node.skin = src.skin < 0 || src.mesh < 0 ? -1 : src.skin;
        for (int c : src.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= count || static_cast<std::size_t>(c) == i) refuse(where + " names a missing child");
            ModelNode& child = out.nodes[static_cast<std::size_t>(c)];
            // Also catches a child listed twice by the same node. With one parent at most, the
            // walk below cannot meet a node twice.
            if (child.parent >= 0) refuse("nodes[" + std::to_string(c) + "] has two parents");
            child.parent = static_cast<int>(i);
            node.children.push_back(c);
        }
    }
    // One parent each and no self-parents still allows a loop with no root; a walk from the roots
    // that misses a node finds it, and measures the depth on the way.
    std::vector<std::pair<int, std::size_t>> stack;
    // If nodes 0 and 1 are each other's child, neither is a root and the walk never starts: 0
    // reached of 2, which is refused at the end.
    std::size_t reached = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (out.nodes[i].parent < 0) {
            out.roots.push_back(static_cast<int>(i));
            // Roots count as depth 1, so a chain of exactly kMaxDepth nodes is still allowed.
            stack.emplace_back(static_cast<int>(i), 1);
        }
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        ++reached;
        if (depth > Limits::kMaxDepth) refuse("nodes are nested deeper than " + std::to_string(Limits::kMaxDepth));
        for (int c : out.nodes[static_cast<std::size_t>(n)].children) stack.emplace_back(c, depth + 1);
    }
    if (reached != count) refuse("the nodes' parents form a loop");
}

// Runs after readNodes and readMeshes: joints are checked against the nodes, and the last loop
// needs each node's skin and mesh.
void readSkins(const tinygltf::Model& m, ModelData& out) {
    for (std::size_t i = 0; i < m.skins.size(); ++i) {
        const tinygltf::Skin& src = m.skins[i];
        const std::string where = "skins[" + std::to_string(i) + "]";
        if (src.joints.empty()) refuse(where + " has no joints");
        if (src.joints.size() > Limits::kMaxJoints)
            refuse(where + " has " + std::to_string(src.joints.size()) + " joints (at most " + std::to_string(Limits::kMaxJoints) + ")");
        SkinData skin;
        skin.name = src.name;
        for (int j : src.joints) {
            if (j < 0 || static_cast<std::size_t>(j) >= out.nodes.size()) refuse(where + ": joint " + std::to_string(j) + " is not a node");
            // Order and repeats are kept, as vertices name joints by their place in this list.
            skin.joints.push_back(j);
        }
        // Identity matrices stand when the file gives none, so there is one matrix for each joint
        // either way.
        skin.inverseBindMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
        if (src.inverseBindMatrices >= 0) {
            const AccessorView a(m, src.inverseBindMatrices, where + ".inverseBindMatrices");
            a.expect({16}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
            // Extra matrices are allowed and left unread; too few would be read past the end.
            if (a.count() < skin.joints.size()) refuse(a.where() + " has fewer matrices than joints");
            for (std::size_t j = 0; j < skin.joints.size(); ++j)
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) skin.inverseBindMatrices[j][c][r] = a.real(j, static_cast<std::size_t>(c * 4 + r));
        }
        out.skins.push_back(std::move(skin));
    }
    // Every vertex of a skinned mesh must name a joint of its skin.
    for (const ModelNode& node : out.nodes) {
        if (node.skin < 0) continue;
        // Checked for each node rather than each mesh, since two nodes may draw the same mesh with
        // skins of different sizes. Primitives without joints pass through with nothing to test.
        const std::size_t joints = out.skins[static_cast<std::size_t>(node.skin)].joints.size();
        for (const MeshPrimitive& p : out.meshes[static_cast<std::size_t>(node.mesh)].primitives)
            for (const glm::u16vec4& j : p.joints)
                if (j.x >= joints || j.y >= joints || j.z >= joints || j.w >= joints)
                    refuse("mesh \"" + out.meshes[static_cast<std::size_t>(node.mesh)].name + "\" names joint " +
                           std::to_string(std::max({j.x, j.y, j.z, j.w})) + " of a skin with " + std::to_string(joints));
    }
}

// Clips

void readClips(const tinygltf::Model& m, Budget& budget, ModelData& out) {
    for (std::size_t i = 0; i < m.animations.size(); ++i) {
        const tinygltf::Animation& src = m.animations[i];
        const std::string where = "animations[" + std::to_string(i) + "]";
        ModelClip clip;
        // An unnamed clip is called after its place in the file, so the third becomes "clip2".
        clip.name = src.name.empty() ? "clip" + std::to_string(i) : src.name;
        for (std::size_t c = 0; c < src.channels.size(); ++c) {
            const tinygltf::AnimationChannel& ch = src.channels[c];
            const std::string at = where + ".channels[" + std::to_string(c) + "]";
            ClipChannel channel;
            if (ch.target_path == "translation") channel.target = ClipTarget::Translation;
            else if (ch.target_path == "rotation") channel.target = ClipTarget::Rotation;
            else if (ch.target_path == "scale") channel.target = ClipTarget::Scale;
            else continue;  // morph weights: no morph targets are drawn
            // Tested after the path, so a channel that is skipped is not refused for its node or
            // sampler.
            if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= out.nodes.size()) refuse(at + " names a missing node");
            if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= src.samplers.size()) refuse(at + " names a missing sampler");
            channel.node = ch.target_node;
            const tinygltf::AnimationSampler& s = src.samplers[static_cast<std::size_t>(ch.sampler)];
            const bool cubic = s.interpolation == "CUBICSPLINE";
            // Everything but STEP is played as straight lines between keys, cubic splines too:
            // their tangents are dropped below.
            channel.interpolation = s.interpolation == "STEP" ? ClipInterpolation::Step : ClipInterpolation::Linear;
            // Only the key times are charged; the count check on the output ties the number of
            // values to them.
            budget.take(budget.keys, accessorCount(m, s.input, at + ".input"), Limits::kMaxKeys, "keys");
            const AccessorView input(m, s.input, at + ".input");
            input.expect({1}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
            const std::size_t components = channel.target == ClipTarget::Rotation ? 4 : 3;
            const AccessorView output(m, s.output, at + ".output");
            output.expect({components}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
            const std::size_t keys = input.count();
            // The clip length below takes the last key time, so there must be at least one.
            if (keys == 0) refuse(at + " has no keys");
            // A cubic spline has three entries for each key: 5 keys need 15 values, other kinds
            // need 5.
            if (output.count() != keys * (cubic ? 3 : 1)) refuse(at + ": the key values do not match the key times");
            channel.times.resize(keys);
            channel.values.resize(keys);
            for (std::size_t k = 0; k < keys; ++k) {
                const float t = input.real(k, 0);
                if (t < 0 || t > 3600) refuse(at + ": key time " + std::to_string(t) + " is outside 0..3600 seconds");
                // Strictly greater, so two keys never share a time and the gap between neighbours
                // is never zero.
                if (k > 0 && !(t > channel.times[k - 1])) refuse(at + ": key times must increase");
                channel.times[k] = t;
                // A cubic spline key holds in-tangent, value, out-tangent; the value is the middle one.
                const std::size_t e = cubic ? k * 3 + 1 : k;
                // Translation and scale fill only x, y and z and leave w at 1; a rotation
                // overwrites all four, in the file's x, y, z, w order.
                glm::vec4 v{0, 0, 0, 1};
                for (std::size_t x = 0; x < components; ++x) v[static_cast<int>(x)] = output.real(e, x);
                if (channel.target == ClipTarget::Rotation) {
                    const float len = glm::length(v);
                    // Keeps the division below away from zero. Small errors in length are
                    // corrected rather than refused.
                    if (len < 0.5f || len > 2) refuse(at + ": a rotation key is not a unit quaternion");
                    v /= len;
                } else if (std::abs(v.x) > 1e6 || std::abs(v.y) > 1e6 || std::abs(v.z) > 1e6) {
                    refuse(at + ": a key value is out of range");
                }
                channel.values[k] = v;
            }
            // The clip lasts as long as its longest channel: channels ending at 1.5 and 2 seconds
            // give 2.
            clip.length = std::max(clip.length, channel.times.back());
            clip.channels.push_back(std::move(channel));
        }
        // Added even if all its channels were skipped, so the clips stay in step with the file's
        // list.
        out.clips.push_back(std::move(clip));
    }
}

/// Embedded pictures are not decoded: materials are named, not textured.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) { return true; }

// Keeps the error to one line. Text without a line break is taken whole, as find then gives npos,
// and empty text gets a general message.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "tinygltf refused the file" : line;
}

}  // namespace

// Either returns a complete asset or returns null with error set; on success error is left
// untouched. Each stage makes the next one possible: the container check finds the JSON, the
// bounded parse and precheck vet it, and only then does tinygltf see the file. `where` is used in
// messages only.
std::unique_ptr<ModelAsset> ModelAsset::parseGlb(std::span<const std::uint8_t> bytes, std::string_view where, std::string& error) {
    try {
        // Comes before anything is read. The limit must also stay within an unsigned int, as the
        // size is cast to one for tinygltf below.
        if (bytes.size() > Limits::kMaxFileBytes) refuse("the file is larger than " + detail::sizeText(Limits::kMaxFileBytes));
        const Container container = readContainer(bytes);
        detail::DataJson doc;
        std::string why;
        constexpr detail::JsonReadRules kRules{Limits::kMaxFileBytes, false, true};
        if (!detail::parseJson(container.json, kRules, doc, why)) refuse("JSON chunk: " + why);
        // Has to stay ahead of LoadBinaryFromMemory, which follows buffer views and image views
        // while it loads.
        precheck(doc, container);

        tinygltf::TinyGLTF loader;
        // tinygltf is built here without its own image decoder, so the callback has to be set
        // before a file with pictures is loaded.
        loader.SetImageLoader(skipImage, nullptr);
        loader.SetStoreOriginalJSONForExtrasAndExtensions(false);
        tinygltf::Model model;
        std::string err, warn;
        // Parses the same bytes afresh; the JSON read above served only for the checks. The empty
        // string is the base folder, which is not needed with no outside files.
        if (!loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "",
                                         tinygltf::REQUIRE_VERSION))
            refuse(firstLine(err));

        auto asset = std::make_unique<ModelAsset>();
        ModelData& data = asset->data;
        Budget budget;
        // The order counts from the meshes on: nodes check their mesh numbers against them, skins
        // go through nodes and meshes, and clips check the nodes they move.
        readMaterials(model, data);
        readMeshes(model, budget, data);
        readNodes(model, data);
        readSkins(model, data);
        readClips(model, budget, data);
        for (const ModelNode& n : data.nodes)
            if (n.mesh >= 0 && n.skin < 0) {
                // The other half of the check in readSkins: vertices that follow joints have
                // nothing to follow when the node brings no skin.
                for (const MeshPrimitive& p : data.meshes[static_cast<std::size_t>(n.mesh)].primitives)
                    if (p.skinned()) refuse("mesh \"" + data.meshes[static_cast<std::size_t>(n.mesh)].name + "\" has joints but its node no skin");
            }
        Bounds bounds;
        // The rest pose's bounds, with skinned meshes where their bind pose puts them.
        std::vector<glm::mat4> local(data.nodes.size()), placed;
        // Uses the translation, rotation and scale as stored, so a matrix that was split up by
        // decompose is measured as it will be drawn.
        for (std::size_t i = 0; i < data.nodes.size(); ++i) local[i] = data.nodes[i].localMatrix();
        data.modelMatrices(local, placed);
        for (std::size_t i = 0; i < data.nodes.size(); ++i) {
            const ModelNode& n = data.nodes[i];
            if (n.mesh < 0) continue;
            const Bounds& b = data.meshes[static_cast<std::size_t>(n.mesh)].bounds;
            // A mesh with nothing kept in it has no real corners and must not stretch the box.
            if (b.empty()) continue;
            // A skinned mesh is placed by its joints and not by its own node, so the node's matrix
            // is left out.
            const glm::mat4 m = n.skin >= 0 ? glm::mat4(1.0f) : placed[i];
            // The low three bits choose max or min for x, y and z: corner 5 is max x, min y, max
            // z. All eight are needed, because once a box is rotated its two opposite corners no
            // longer mark its extent.
            for (int corner = 0; corner < 8; ++corner)
                bounds.add(Vector3(m * glm::vec4(corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                                                 corner & 4 ? b.max.z : b.min.z, 1.0f)));
        }
        data.bounds = bounds;
        return asset;
    } catch (const Refused& r) {
        error = std::string(where) + ": " + r.why;
    } catch (const std::exception& e) {
        // tinygltf's JSON library throws on what our reader let through (it should not).
        error = std::string(where) + ": " + e.what();
    }
    // Reached only from the catch blocks, with error already set.
    return nullptr;
}

// Reads the whole file within the size limit, then hands over to parseGlb. Either step may fail,
// and both put the same display name in front of the reason.
std::unique_ptr<Asset> ModelAsset::loadFrom(const std::filesystem::path& file, std::string& error) {
    const std::string name = detail::displayName(file, Assets::dataRoot());
    std::string text, reason;
    if (!detail::readBoundedFile(file, Limits::kMaxFileBytes, text, reason)) {
        error = name + ": " + reason;
        return nullptr;
    }
    // The span points into text, which lives until the call returns. The asset keeps no pointer
    // into it, as the readers copy what they need.
    return parseGlb({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, name, error);
}

}  // namespace engine
