/*
 * Looks up managed methods and answers questions about methods, classes and types from the
 * runtime's metadata. The method lookups share FindInClassChain and differ in the predicate they
 * pass, so a derived class's method is found before a parent's. Null methods and classes give
 * null, zero, false or an empty string, which lets callers chain these functions without testing
 * each step.
 */
#include "Runtime/Mono/ScriptingMethods.h"

#include <cstring>

#include "Runtime/Mono/MonoIncludes.h"

namespace
{
template <class Matches>
MonoMethod* FindInClassChain(MonoClass* klass, Matches matches)
{
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
    {
        // The iterator holds a position in one class's method list, so it starts at null again for
        // each class.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(c, &iterator))
            if (matches(method))
                return method;
    }
    return nullptr;
}

bool EndsWith(const char* text, const char* suffix)
{
    const size_t length = strlen(text);
    const size_t suffixLength = strlen(suffix);
    // The length test keeps the pointer inside the text. For "X.get_Current" (13) and
    // "get_Current" (11) the comparison starts at offset 2.
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}
}

bool IsStaticMethod(MonoMethod* method)
{
    // Null counts as not static, so a caller that reads false as "instance method" must rule out
    // null first.
    return method != nullptr && (mono_method_get_flags(method, nullptr) & MONO_METHOD_ATTR_STATIC) != 0;
}

int32_t GetMethodParameterCount(MonoMethod* method)
{
    MonoMethodSignature* signature = method != nullptr ? mono_method_signature(method) : nullptr;
    // The implicit instance is not counted: an instance method without declared parameters gives
    // 0.
    return signature != nullptr ? static_cast<int32_t>(mono_signature_get_param_count(signature)) : 0;
}

MonoMethod* FindMethodByNameAndKind(MonoClass* klass, const char* name, bool isStatic)
{
    if (name == nullptr)
        return nullptr;
    return FindInClassChain(klass, [&](MonoMethod* method) {
        // Parameters are not compared, so among overloads in a class the first one listed wins.
        return IsStaticMethod(method) == isStatic && strcmp(mono_method_get_name(method), name) == 0;
    });
}

MonoMethod* FindInstanceMethodBySuffix(MonoClass* klass, const char* suffix)
{
    if (suffix == nullptr)
        return nullptr;
    return FindInClassChain(klass, [&](MonoMethod* method) {
        return !IsStaticMethod(method) && EndsWith(mono_method_get_name(method), suffix);
    });
}

MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    return FindInClassChain(klass, [&](MonoMethod* method) {
        // With the count inside the predicate, an overload that takes parameters is skipped and
        // the search goes on, even into a parent class.
        return !IsStaticMethod(method) && GetMethodParameterCount(method) == 0 &&
               strcmp(mono_method_get_name(method), name) == 0;
    });
}

bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    if (method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    // The attribute info belongs to this function once fetched, so it is freed here, after the
    // answer has been read from it.
    mono_custom_attrs_free(attributes);
    return has;
}

const char* GetMethodName(MonoMethod* method)
{
    return method != nullptr ? mono_method_get_name(method) : "";
}

MonoClass* GetReturnClass(MonoMethod* method)
{
    MonoMethodSignature* signature = method != nullptr ? mono_method_signature(method) : nullptr;
    if (signature == nullptr)
        return nullptr;
    MonoType* type = mono_signature_get_return_type(signature);
    // A void method gives the System.Void class, not null.
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

const char* GetClassName(MonoClass* klass)
{
    return klass != nullptr ? mono_class_get_name(klass) : "";
}

const char* GetClassNamespace(MonoClass* klass)
{
    return klass != nullptr ? mono_class_get_namespace(klass) : "";
}

MonoClass* GetClassFromType(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    MonoType* runtimeType = mono_reflection_type_get_type(type);
    return runtimeType != nullptr ? mono_class_from_mono_type(runtimeType) : nullptr;
}

MonoClassField* GetListFieldOfGenericList(int32_t typeKind, MonoType* type)
{
    if (typeKind != MONO_TYPE_GENERICINST || type == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_mono_type(type);
    // The image test rejects a class of the same name from another assembly. The `1 in the name
    // counts type parameters, so List<int> and List<string> both pass.
    if (klass == nullptr || mono_class_get_image(klass) != mono_get_corlib() ||
        strcmp(mono_class_get_name(klass), "List`1") != 0 ||
        strcmp(mono_class_get_namespace(klass), "System.Collections.Generic") != 0)
        return nullptr;
    return mono_class_get_field_from_name(klass, "_items");
}
