// A location driver for the tests of the flat interface's driver objects: it implements
// transactions, content hints and names, neutral data, tags, detail configurations and categories,
// writes down every call it receives, and answers what the test sets.
#pragma once

#include "testlocation.h"
#include "vbase/unifiles/uni.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unitest {

/// A transaction message with three numbers; counts its deletions.
class TestMessage : public uniTxnMessage {
public:
    TestMessage(int kind, int first, int second, int& deleted)
        : kind_(kind), first_(first), second_(second), deleted_(deleted) {}
    ~TestMessage() override { ++deleted_; }
    int GetKind() override { return kind_; }
    int GetFirst() override { return first_; }
    int GetSecond() override { return second_; }

private:
    int kind_, first_, second_;
    int& deleted_;
};

class TestColumn : public uniDetailColumn {
public:
    TestColumn(std::string name, std::wstring label, int first, int second)
        : name_(std::move(name)), label_(std::move(label)), first_(first), second_(second) {}
    btkString GetName() override { return name_.c_str(); }
    btkWString GetLabel() override { return btkWString(btkString(label_.c_str()).Text()); }
    int GetFirst() override { return first_; }
    int GetSecond() override { return second_; }

private:
    std::string name_;
    std::wstring label_;
    int first_, second_;
};

/// A configuration of columns; count -1 reports the number of columns it holds.
class TestConfig : public uniDetailConfig {
public:
    TestConfig(std::string name, std::wstring label) : name_(std::move(name)), label_(std::move(label)) {}
    void AddColumn(std::string name, std::wstring label, int first, int second) {
        columns_.push_back(std::make_unique<TestColumn>(std::move(name), std::move(label), first, second));
        array_.Append(reinterpret_cast<uintptr_t>(static_cast<uniDetailColumn*>(columns_.back().get())));
    }
    btkString GetName() override { return name_.c_str(); }
    btkWString GetLabel() override { return btkWString(btkString(label_.c_str()).Text()); }
    uniPtrArray* GetColumns() override { return &array_; }
    int GetColumnCount() override { return count < 0 ? static_cast<int>(array_.Count()) : count; }
    int count = -1;

private:
    std::string name_;
    std::wstring label_;
    std::vector<std::unique_ptr<TestColumn>> columns_;
    uniPtrArray array_;
};

/// The recording location "rec".
class RecordingLocation : public unilocation {
public:
    /// What a detail listing was asked: the entry's rest, the state and the column.
    struct DetailAsk {
        std::string rest;
        uniDetailConfigState* state;
        int column;
    };

    /// A listing of the location's entries whose column texts are "<entry rest>#<column>".
    class DetailListing : public uniListDir {
    public:
        explicit DetailListing(RecordingLocation& owner) : owner_(owner) {}
        bool GetEntryDetail(const char* rest, uniDetailConfigState* state, int column,
                            btkWString& value) override {
            owner_.asked.push_back({rest, state, column});
            value = (std::string(rest) + "#" + std::to_string(column)).c_str();
            return owner_.answer;
        }

    private:
        RecordingLocation& owner_;
    };

    RecordingLocation() : unilocation("rec") {}

    // ---- What the test sets

    /// What every bool operation answers.
    bool answer = true;
    /// The text every text operation answers, and its wide form for the wide ones.
    std::string text = "text";
    std::wstring wideText = L"wide";
    /// The root the location lists.
    std::string root = "//";
    /// Messages the next transaction test or close hands out (passed on, then forgotten).
    std::vector<uniTxnMessage*> messages;
    /// Items the next neutral-data query answers.
    std::vector<uintptr_t> neutralResults;
    /// The content names the location gives, and the number a tag control stores (none: -1).
    uniContentNameMap contentNames;
    int tagResult = -1;
    /// Entry names of every directory listing; a rest in noListing gives none.
    std::vector<std::string> entries;
    std::string noListing;
    /// Detail configurations and whether the location says it has them.
    std::vector<std::unique_ptr<TestConfig>> configs;
    bool hasConfigs = true, displayModes = true;
    /// Categories the location lists.
    std::vector<std::wstring> categories;

    TestConfig& AddConfig(std::string name, std::wstring label) {
        configs.push_back(std::make_unique<TestConfig>(std::move(name), std::move(label)));
        configArray_.Append(reinterpret_cast<uintptr_t>(static_cast<uniDetailConfig*>(configs.back().get())));
        return *configs.back();
    }

    // ---- What the location received

    /// One line per call: the operation and its arguments.
    std::vector<std::string> calls;
    /// The words of the last array the location received.
    std::vector<uintptr_t> words;
    /// The last content hints, with their texts copied.
    std::wstring hintModel, hintCategory;
    int hintDependency = 0, hintRetrieval = 0;
    /// The questions the detail listings received.
    std::vector<DetailAsk> asked;

    // ---- Operations

    bool GetRootDir(const char* rest, btkString& r) override {
        if (std::string(rest).rfind(root, 0) != 0) return false;
        r = root.c_str();
        return true;
    }
    unidir* OpenDir(const char* rest, const char* pattern, int flags) override {
        Call("OpenDir",
             std::string(rest) + " " + (pattern ? pattern : "(null)") + " " + std::to_string(flags));
        if (noListing == rest) return nullptr;
        auto* l = new DetailListing(*this);
        l->SetOpened(rest, pattern, flags);
        for (const std::string& e : entries)
            l->AddFile(e.c_str());
        return l;
    }
    bool GetUIInfo(const char* rest, btkString& path, btkString& kind, btkWString& t) override {
        if (!answer) return false;
        path = rest;
        kind = text.c_str();
        t = Wide();
        return true;
    }
    bool HasContentNames() override { return answer; }
    bool GetContentNames(const char* rest, uniContentNameMap& names) override {
        Call("GetContentNames", rest);
        for (const auto& kv : contentNames)
            names.insert(kv);
        return answer;
    }
    bool Get2ndContentMsg(const char* rest, btkString& name, btkWString& msg1, btkWString& msg2, bool& flag,
                          int x) override {
        Call("Get2ndContentMsg", std::string(rest) + " " + name.Text() + " " + std::to_string(x));
        msg1 = Wide();
        msg2 = btkWString((std::string("2:") + text).c_str());
        flag = true;
        return answer;
    }
    bool DirAllowedDispModes() override { return displayModes; }
    bool DirHasDetailConfigs() override { return hasConfigs; }
    int DirGetNumDetailConfigs() override { return static_cast<int>(configArray_.Count()); }
    uniPtrArray* DirGetDetailConfigs() override { return configs.empty() ? nullptr : &configArray_; }
    bool GetFileVersion(const char* rest, int mode, int& version, btkString& name) override {
        Call("GetFileVersion", std::string(rest) + " " + std::to_string(mode));
        version = 7;
        name = text.c_str();
        return answer;
    }
    bool UgcTagControl(const char* rest, btkString& name, int& result) override {
        Call("UgcTagControl", std::string(rest) + " " + name.Text());
        if (tagResult >= 0) result = tagResult;
        return answer;
    }
    bool UgcTagHint(const char* rest, btkStringArray names) override {
        std::string line = rest;
        for (uint32_t i = 0; i < names.Count(); ++i)
            line += std::string(" ") + names[i].Text();
        Call("UgcTagHint", line);
        return answer;
    }
    bool SetContentHints(const char* rest, uniContentHints* hints) override {
        Call("SetContentHints", rest);
        hintModel = hints->modelName ? hints->modelName : L"(null)";
        hintCategory = hints->category ? hints->category : L"(null)";
        hintDependency = hints->dependency;
        hintRetrieval = hints->retrievalMode;
        return answer;
    }
    bool ReleaseContentHints(const char* rest) override {
        Call("ReleaseContentHints", rest);
        return answer;
    }
    bool OpenTxn(uniPtrArray rows) override { return Array("OpenTxn", "", rows); }
    bool AddTxnHints(uniPtrArray rows) override { return Array("AddTxnHints", "", rows); }
    bool TestTxn(uniPtrArray rows, uniPtrArray& out) override {
        Array("TestTxn", "", rows);
        return GiveMessages(out);
    }
    bool CloseTxn(bool commit, uniPtrArray& out) override {
        Call("CloseTxn", commit ? "commit" : "abandon");
        return GiveMessages(out);
    }
    bool GetTransactionOwner(const char*, btkString& url) override {
        url = text.c_str();
        return answer;
    }
    bool GetNeutralData(const char* rest, uniPtrArray items, uniPtrArray& results) override {
        Array("GetNeutralData", rest, items);
        results.Clear();
        for (uintptr_t w : neutralResults)
            results.Append(w);
        return answer;
    }
    bool PutNeutralData(const char* rest, uniPtrArray items) override {
        return Array("PutNeutralData", rest, items);
    }
    bool GetSubclass(const char*, btkString& subclass) override {
        subclass = text.c_str();
        return answer;
    }
    bool LibSearch(const char* rest, const char* first, const char* second, btkString& found) override {
        Call("LibSearch", std::string(rest) + " " + first + " " + second);
        found = text.c_str();
        return answer;
    }
    bool GetPropertiesURL(const char*, btkString& url) override {
        url = text.c_str();
        return answer;
    }
    bool DirAllocCategoriesForType(const char* rest, int a, int b, bool c, uniCategoryList& list,
                                   int d) override {
        Call("DirAllocCategoriesForType", std::string(rest) + " " + std::to_string(a) + " " +
                                              std::to_string(b) + " " + (c ? "true" : "false") + " " +
                                              std::to_string(d));
        for (const std::wstring& category : categories)
            list.push_back(btkWString(btkString(category.c_str()).Text()));
        return answer;
    }

private:
    void Call(const char* operation, const std::string& arguments) {
        calls.push_back(std::string(operation) + " " + arguments);
    }
    bool Array(const char* operation, const char* rest, const uniPtrArray& array) {
        words.clear();
        for (uint32_t i = 0; i < array.Count(); ++i)
            words.push_back(array.At(i));
        Call(operation, std::string(rest) + (*rest ? " " : "") + std::to_string(array.Count()));
        return answer;
    }
    bool GiveMessages(uniPtrArray& out) {
        out.Clear();
        for (uniTxnMessage* m : messages)
            out.Append(reinterpret_cast<uintptr_t>(m));
        messages.clear();
        return answer;
    }
    btkWString Wide() const { return btkWString(btkString(wideText.c_str()).Text()); }

    uniPtrArray configArray_;
};

/// The recording location, registered for the scope of a test.
struct RegisteredRecorder {
    RecordingLocation loc;
    Registered reg{&loc};
};

} // namespace unitest
