#pragma once
// The texts the shop's error answers carry. They are recorded on the request and
// never shown or logged, but they say why each answer is a failure.
namespace preorder {

inline constexpr char kAllFieldsRequired[] = "Alle velden zijn verplicht";
inline constexpr char kSomethingWentWrong[] = "Er is iets fout gegaan...";
inline constexpr char kUnknownOrder[] = "Deze bestelling is onbekend";

}  // namespace preorder
