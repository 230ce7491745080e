/// \file
/// The journaled call: the one pattern behind every operation of a journaling twin and the
/// journaling factory's session request, exported so that the kernel's other modules journal their
/// own operations the same way.
///
/// A journaled call opens a journal record, holds and prints its arguments, writes the CALL line at
/// once when it has arguments (so that the calls nested in it follow that line), forwards the call to
/// the object the twin stands for, throws a caught kernel exception on as its twin (with a CATCH
/// line), hands a returned kernel object out as its twin, prints the result and closes the record.
/// The unwrapping, forwarding and wrapping happen whether the journal records or not; only the text
/// depends on it. An operation of a twin is one line:
///
///     bool KCStream_j::Write(xrchandle<KByteBuffer> buffer) {
///         return kkJournaledCall("Write", this, &KCStream::Write, buffer);
///     }
///
/// Three forms: on a twin (the object form of the record, the target being what the twin holds), on
/// a target object that is no twin, and on a free function (both with the function form of the
/// record, which names no target).
///
/// Arguments are held for the whole call and let go only after the record has written its block, so
/// a twin made for an argument (a client's stream reaches the kernel inside a new twin) writes its
/// DESTROY line after the call's lines. How each kind of value is printed, passed and handed back:
///
/// | kind | printed | passed to the kernel | result handed back |
/// |---|---|---|---|
/// | plain values, value objects, byte buffers | by their printers | as given | as returned |
/// | kernel objects (`KCommon` kinds) | by journal name | a twin as the object it holds | its twin |
/// | callback objects (`KCCommon` kinds, streams) | by journal name | see below | its twin |
/// | kernel lists | "sequence<K...>(" elements ")" | as given | as returned |
///
/// A callback object that is not a twin is printed and passed as its twin: its own cached twin when
/// the kernel implements it, else a new one. A callback twin passes the object it holds when the
/// kernel implements that object, else the twin itself, so that the kernel's calls back into a
/// client's object are journaled in turn.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/journal/kkWrap.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KLists.h"

#include <concepts>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

class xrttiobject;

/// Throws on the exception that a journaled call caught, taking over the reference the throw
/// carried. A kernel exception is thrown on as its twin (a twin as itself) after the record wrote the
/// CATCH line; a kernel exception that cannot give a twin, and any other exception, go on unchanged.
[[noreturn]] VB_API void kkJournalThrowOn(kkJournal& record, xthrowable* caught);
/// A returned kernel object as it reaches the client: its twin (the object itself when it is one or
/// when it has no twin), a callback object by the client rule, a list unchanged; empty for null.
VB_API xrcunihandle<xobject> kkJournalWrapKernel(KCommon* object);
/// A callback object as it reaches the kernel or the client: itself when it is a twin, the cached
/// twin of a callback the kernel implements, a new twin of one the client implements; empty for null.
VB_API xrcunihandle<xobject> kkJournalWrapClient(KCCommon* object);
/// What a callback twin passes to the kernel: the object it holds when the kernel implements that
/// object, else the twin itself.
VB_API xobject* kkJournalUnwrapClient(KCCommon* twin);
/// Opens the sequence of a list argument or result: "sequence<" "K" and the short name of the
/// element record ">(".
VB_API void kkJournalStartList(kkJournal& record, xrttiobject* element);

/// Callback objects: streams, actions, anything a client may implement.
template <class T>
concept kkJournalClientKind = std::derived_from<T, KCCommon>;
/// Objects the kernel implements.
template <class T>
concept kkJournalKernelKind = std::derived_from<T, KCommon> && !kkJournalClientKind<T>;

template <class E> E* kkJournalListElement(xhandlesequence<E>*);
/// The kernel lists: sequences of handles to one element class.
template <class T>
concept kkJournalListKind = requires(T* list) {
    kkJournalListElement(list);
};

/// Whether the journal records now: the journal's own test, made inline so that a journaled call
/// skips its printing with one branch while no journal records.
inline bool kkJournalRecordsNow() {
    return kkJournal::m_shared.recording && !kkJournal::m_shared.paused;
}

/// Whether the printer of a type has an effect while the journal does not record: the `xobject*`
/// printer converts its operand (and may raise) in every case.
template <class T> inline constexpr bool kkJournalPrintsWhileOff = std::is_same_v<T, xobject*>;

/// Prints a plain value, a value object or a byte buffer with its printer.
template <class T> void kkJournalPrint(kkJournal& record, const T& value) {
    record << value;
}

template <class L> void kkJournalPrintList(kkJournal& record, L* list);

/// Prints an object by its journal name ("NULL" for none), a list as a sequence of its elements, a
/// value object by its printer (nothing for none).
template <class T> void kkJournalPrint(kkJournal& record, const xrchandle<T>& value) {
    if constexpr (kkJournalClientKind<T>)
        record << static_cast<KCCommon*>(value.get());
    else if constexpr (kkJournalKernelKind<T>)
        record << static_cast<KCommon*>(value.get());
    else if constexpr (kkJournalListKind<T>)
        kkJournalPrintList(record, value.get());
    else
        record << value.get();
}

template <class L> void kkJournalPrintList(kkJournal& record, L* list) {
    if (!kkJournal::IsRecording()) return;
    if (!list) {
        record << static_cast<KCommon*>(nullptr);
        return;
    }
    using Element = std::remove_pointer_t<decltype(kkJournalListElement(list))>;
    kkJournalStartList(record, Element::getClassRtti());
    for (int i = 0, n = list->size(); i < n; ++i)
        kkJournalPrint(record, list->get(i));
    record.EndSequence();
}

/// A result as it is handed back: plain values unchanged.
template <class T> T kkJournalWrap(T value) {
    return value;
}

/// An object result as it is handed back: kernel and callback objects as their twins (the object
/// itself when no twin of its interface can be had), anything else unchanged.
template <class T> xrchandle<T> kkJournalWrap(const xrchandle<T>& value) {
    if constexpr (kkJournalClientKind<T> || kkJournalKernelKind<T>) {
        if (value.isNull()) return value;
        xrcunihandle<xobject> twin = [&] {
            if constexpr (kkJournalClientKind<T>)
                return kkJournalWrapClient(value.get());
            else
                return kkJournalWrapKernel(value.get());
        }();
        T* wrapped = T::softcast(twin.get());
        return cipIsNoObject(wrapped) ? value : xrchandle<T>(wrapped);
    } else {
        return value;
    }
}

/// How a holder keeps the value it was given: by reference when it is of the parameter's own type
/// (what a journaled call is given lives until the call has returned), else converted, by value.
template <class T, class A>
using kkJournalGiven = std::conditional_t<std::is_same_v<std::remove_cvref_t<A>, T>, const T&, T>;

/// The holder of one input argument of type `T`, given as `A`: the value as given, the value to
/// print and pass, and whether the given value is a twin. Plain values, value objects and lists are
/// printed and passed as given.
template <class T, class A> class kkJournalArg {
public:
    explicit kkJournalArg(A&& given) : m_value(std::forward<A>(given)) {}
    void Print(kkJournal& record, bool recording) const {
        if (recording || kkJournalPrintsWhileOff<T>) kkJournalPrint(record, m_value);
    }
    const T& Get() const { return m_value; }

private:
    kkJournalGiven<T, A> m_value;
};

/// A callback object (a stream): printed as its twin; a twin given passes what the argument unwrap
/// rule gives, anything else passes as its twin.
template <kkJournalClientKind T, class A> class kkJournalArg<xrchandle<T>, A> {
public:
    explicit kkJournalArg(A&& given)
        : m_given(std::forward<A>(given)), m_isTwin(IsAWrapperImpl(static_cast<KCCommon*>(m_given.get()))),
          m_print(m_isTwin ? m_given : kkJournalWrap(m_given)) {}
    void Print(kkJournal& record, bool recording) const {
        if (recording) record << static_cast<KCCommon*>(m_print.get());
    }
    xrchandle<T> Get() const {
        if (!m_isTwin) return m_print;
        T* passed = T::softcast(kkJournalUnwrapClient(m_given.get()));
        return cipIsNoObject(passed) ? m_given : xrchandle<T>(passed);
    }

private:
    kkJournalGiven<xrchandle<T>, A> m_given;
    bool m_isTwin;
    xrchandle<T> m_print;
};

/// A kernel object: printed by its name; a twin passes the implementation it holds.
template <kkJournalKernelKind T, class A> class kkJournalArg<xrchandle<T>, A> {
public:
    explicit kkJournalArg(A&& given)
        : m_given(std::forward<A>(given)), m_isTwin(IsAWrapperImpl(static_cast<KCommon*>(m_given.get()))) {}
    void Print(kkJournal& record, bool recording) const {
        if (recording) record << static_cast<KCommon*>(m_given.get());
    }
    xrchandle<T> Get() const {
        if (!m_isTwin) return m_given;
        xrcunihandle<xobject> held = UnwrapCommon(static_cast<KCommon*>(m_given.get()));
        T* passed = T::softcast(held.get());
        return cipIsNoObject(passed) ? m_given : xrchandle<T>(passed);
    }

private:
    kkJournalGiven<xrchandle<T>, A> m_given;
    bool m_isTwin;
};

/// The holders of a call's arguments (parameter types `P`, given as `A`). They are declared before
/// the record and filled after it opens, so they outlive it.
template <class... H> using kkJournalArgs = std::optional<std::tuple<H...>>;

/// The guarded step: the forwarded call, with a caught kernel exception thrown on as its twin.
template <class R, class Call> R kkJournalGuard(kkJournal& record, Call& call) {
    try {
        return call();
    } catch (xthrowable* caught) {
        kkJournalThrowOn(record, caught);
    }
}

/// The steps after the record opened: hold and print the arguments, flush when there are any,
/// unwrap the target (`prepare` gives the callable that forwards), forward, wrap and print the
/// result. Printing and flushing do nothing while the journal does not record, so they are skipped
/// then.
template <class R, class Holders, class Prepare, class... A>
R kkJournalRun(kkJournal& record, Holders& holders, Prepare&& prepare, A&&... args) {
    auto& held = holders.emplace(std::forward<A>(args)...);
    bool recording = kkJournalRecordsNow();
    std::apply([&](const auto&... arg) { (arg.Print(record, recording), ...); }, held);
    if constexpr (sizeof...(A) > 0)
        if (recording) record.Flush();
    auto forward = prepare();
    auto call = [&]() -> R {
        return std::apply([&](const auto&... arg) -> R { return forward(arg.Get()...); }, held);
    };
    if constexpr (std::is_void_v<R>) {
        kkJournalGuard<R>(record, call);
    } else {
        R result = kkJournalWrap(kkJournalGuard<R>(record, call));
        if (kkJournalRecordsNow() || kkJournalPrintsWhileOff<R>) kkJournalPrint(record.Return(), result);
        return result;
    }
}

/// The object the twin stands for, as the interface `I`: the one the twin keeps, else the checked
/// cast of what it wraps.
template <class I, class Twin> I* kkJournalTargetOf(Twin* twin) {
    if constexpr (requires {
                      { twin->JournalTarget() } -> std::convertible_to<I*>;
                  }) {
        if (I* kept = twin->JournalTarget()) return kept;
    }
    return I::cast(twin->GetWrappedObject());
}

/// A journaled call of the operation `op` on the object that the twin stands for; `method` names it
/// in the journal, after the twin's name.
template <class Twin, class I, class R, class... P, class... A>
requires std::derived_from<Twin, kkJournalBase> && std::derived_from<Twin, xobject>
    R kkJournaledCall(const char* method, Twin* twin, R (I::*op)(P...), A&&... args) {
    kkJournalArgs<kkJournalArg<std::decay_t<P>, A>...> holders;
    // The target is named only by a record made while the journal records.
    kkJournal record(method, kkJournalRecordsNow() ? static_cast<xobject*>(twin) : nullptr);
    return kkJournalRun<R>(
        record, holders,
        [twin, op] {
            I* target = kkJournalTargetOf<I>(twin);
            return [target, op](auto&&... value) -> R {
                return (target->*op)(std::forward<decltype(value)>(value)...);
            };
        },
        std::forward<A>(args)...);
}

/// A journaled call of the function `function` (the journal names no target) carried out by the
/// operation `op` of an object that is no twin, such as a factory.
template <class Target, class R, class... P, class... A>
requires(!std::derived_from<Target, kkJournalBase>) R
    kkJournaledCall(const char* function, Target* target, R (Target::*op)(P...), A&&... args) {
    kkJournalArgs<kkJournalArg<std::decay_t<P>, A>...> holders;
    kkJournal record(function);
    return kkJournalRun<R>(
        record, holders,
        [target, op] {
            return [target, op](auto&&... value) -> R {
                return (target->*op)(std::forward<decltype(value)>(value)...);
            };
        },
        std::forward<A>(args)...);
}

/// A journaled call of the free function `forward`, named `function` in the journal.
template <class R, class... P, class... A>
R kkJournaledCall(const char* function, R (*forward)(P...), A&&... args) {
    kkJournalArgs<kkJournalArg<std::decay_t<P>, A>...> holders;
    kkJournal record(function);
    return kkJournalRun<R>(
        record, holders, [forward] { return forward; }, std::forward<A>(args)...);
}
