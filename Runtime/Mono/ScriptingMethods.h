#pragma once
// Finding managed methods and reading facts about methods and classes.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

// Each lookup walks the class, then each parent class, and takes the first match.
// Name equal; instance methods when isStatic is false, static methods when it is true.
MonoMethod* FindMethodByNameAndKind(MonoClass* klass, const char* name, bool isStatic);
// The first instance method whose name ends with the text (so get_Current also finds an explicit
// interface implementation, whose name carries the interface's name in front).
MonoMethod* FindInstanceMethodBySuffix(MonoClass* klass, const char* suffix);
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name);
// True when the method carries a custom attribute of the class.
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);

bool IsStaticMethod(MonoMethod* method);
int32_t GetMethodParameterCount(MonoMethod* method);
const char* GetMethodName(MonoMethod* method);
// The class of the method's return type.
MonoClass* GetReturnClass(MonoMethod* method);
const char* GetClassName(MonoClass* klass);
const char* GetClassNamespace(MonoClass* klass);
// The class of a managed System.Type object, or null.
MonoClass* GetClassFromType(MonoReflectionType* type);
// For a generic instance (type kind 21) of the core library's List`1: its item array field (found by
// name, "_items"); null for anything else.
MonoClassField* GetListFieldOfGenericList(int32_t typeKind, MonoType* type);
