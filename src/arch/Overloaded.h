// Lets a reducer handle each case of its action variant with its own lambda:
//     return std::visit(Overloaded{[&](const Start&) { ... }, [&](const Stop&) { ... }}, action);
#pragma once

namespace dictova {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace dictova
