// The ground truth, written as one JSON document without holding its large arrays in
// memory: the transactions, the final rows of data pages, the page lists and the dump's
// contents are streamed into temporary files as they are produced and copied into place
// when the document is closed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace mkimage {

class TruthWriter {
public:
    // An empty path: nothing is written and Append does nothing.
    explicit TruthWriter(std::string path);
    ~TruthWriter();
    TruthWriter(const TruthWriter&) = delete;
    TruthWriter& operator=(const TruthWriter&) = delete;

    bool enabled() const { return !path_.empty(); }

    // A streamed array; its index is what Append and Node refer to.
    int AddSection();
    void Append(int section, const nlohmann::json& element);
    void AppendNumber(int section, int64_t value);

    // The document's members: a value, a streamed section, or an object of further members.
    struct Node {
        std::string key;
        nlohmann::json value;
        int section = -1;
        std::vector<Node> children;
        bool object = false;
        static Node Value(std::string key, nlohmann::json v) { return {std::move(key), std::move(v), -1, {}, false}; }
        static Node Section(std::string key, int s) { return {std::move(key), nullptr, s, {}, false}; }
        static Node Object(std::string key, std::vector<Node> c) { return {std::move(key), nullptr, -1, std::move(c), true}; }
    };
    void Write(const std::vector<Node>& members);

private:
    struct Stream {
        std::FILE* file = nullptr;
        size_t count = 0;
    };
    void WriteNodes(std::FILE* out, const std::vector<Node>& nodes, int depth);
    std::string path_;
    std::vector<Stream> sections_;
};

}  // namespace mkimage
