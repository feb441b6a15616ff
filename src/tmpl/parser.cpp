/*
 * Turns one template file into syntax trees by recursive descent over a token list that is lexed
 * whole up front. Control runs from node lists through actions and structures to pipelines,
 * commands and operands, and comes back round through parentheses and nested bodies. Along the way
 * the methods share the token position, the template being filled, the stack of variables in scope
 * and what dot is known to be; the body of a define or block sets aside all of these but the
 * position. Variable and function names are resolved as they are read, and the first fault throws,
 * which ends the parse.
 */
#include "tmpl/internal/parser.hpp"

#include <utility>

#include "tmpl/errors.hpp"
#include "tmpl/internal/lexer.hpp"

namespace tmpl {
namespace {

using Templates = std::vector<std::unique_ptr<TemplateDef>>;

// Good for one run, since run() moves the result out. References and pointers to tokens hold
// throughout, as tokens_ does not change after construction.
class Parser {
 public:
  Parser(const Source& source, const FuncMap& funcs)
      : source_(source), funcs_(funcs), tokens_(lex(source)) {}

  Templates run() {
    // The file's own template goes in first: define() compares current_ with templates_.front() to
    // recognise the top level. The raw pointer survives the growth of templates_, because the
    // vector moves only the owning pointers.
    auto top = std::make_unique<TemplateDef>();
    top->name = source_.name;
    top->pos = pos(0);
    TemplateDef* topRaw = top.get();
    templates_.push_back(std::move(top));
    enterTemplate(topRaw);
    std::string terminator;
    topRaw->body = list(terminator);
    // list() also stops at an {{end}} or {{else}} that belongs to nothing; last_ is then the
    // offset of that keyword, where the message points.
    if (!terminator.empty()) fail(last_, "{{" + terminator + "}} closes no block");
    return std::move(templates_);
  }

 private:
  struct Variable {
    std::string name;
    std::uint32_t slot;
  };

  [[noreturn]] void fail(std::uint32_t offset, std::string_view what) const {
    throw ParseError(positioned(pos(offset), what));
  }
  Pos pos(std::uint32_t offset) const { return Pos{&source_, offset}; }

  // Looking past the end gives the last token, so callers need no bounds check. This relies on the
  // list being non-empty and closed by End, which take() never steps over.
  const Token& peek(std::size_t ahead = 0) const {
    return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
  }
  const Token& take() {
    const Token& t = tokens_[next_];
    if (t.kind != Tok::End) ++next_;
    last_ = t.offset;
    return t;
  }
  bool atKeyword(std::string_view word, std::size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Keyword && peek(ahead).text == word;
  }
  void expectClose(std::string_view context) {
    const Token& t = take();
    if (t.kind != Tok::Close) fail(t.offset, "unexpected token in " + std::string(context));
  }

  // A template starts with "$" alone in slot 0. Its slotCount starts at 1 to match, so the first
  // variable it declares gets slot 1.
  void enterTemplate(TemplateDef* def) {
    current_ = def;
    knownDot_ = nullptr;
    variables_.assign(1, Variable{"$", 0});
  }

  // Parses nodes until {{end}} or {{else}}, whose keyword goes to `terminator`
  // (consumed with the "{{"); at the end of the file `terminator` stays empty.
  NodeList list(std::string& terminator) {
    NodeList nodes;
    while (true) {
      const Token& t = take();
      if (t.kind == Tok::End) return nodes;
      if (t.kind == Tok::Text) {
        auto node = makeNode(Node::Kind::Text, t.offset);
        node->text = t.text;
        // Texts, actions and calls are numbered separately, from 0 in each template. The ids index
        // the escaped tables, so two nodes of one kind must not share one.
        node->id = current_->textCount++;
        nodes.push_back(std::move(node));
        continue;
      }
      const std::uint32_t open = t.offset;
      // The "}}" is left unread, because after an {{else}} the caller must first see whether "if"
      // or "with" follows.
      if (atKeyword("end") || atKeyword("else")) {
        terminator = take().text;
        return nodes;
      }
      if (auto node = action(open)) nodes.push_back(std::move(node));
    }
  }

  std::unique_ptr<Node> makeNode(Node::Kind kind, std::uint32_t offset) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->pos = pos(offset);
    return node;
  }

  // After "{{": one action or structure; nullptr for a define.
  std::unique_ptr<Node> action(std::uint32_t open) {
    if (peek().kind == Tok::Keyword) {
      const std::string word = take().text;
      if (word == "if") return conditional(Node::Kind::If, open, "if");
      if (word == "with") return conditional(Node::Kind::With, open, "with");
      if (word == "range") return range(open);
      if (word == "template") return templateCall(open);
      if (word == "block") return block(open);
      if (word == "define") {
        define(open);
        return nullptr;
      }
      if (word == "break" || word == "continue") return loopControl(word, open);
      fail(open, "{{" + word + "}} closes no block");
    }
    auto node = makeNode(Node::Kind::Action, open);
    node->pipe = pipeline("command", true);
    node->id = current_->actionCount++;
    return node;
  }

  // The depth is counted in this wrapper because conditionalBody returns from two places.
  std::unique_ptr<Node> conditional(Node::Kind kind, std::uint32_t open, std::string_view word) {
    ++structureDepth_;
    auto node = conditionalBody(kind, open, word);
    --structureDepth_;
    return node;
  }

  std::unique_ptr<Node> conditionalBody(Node::Kind kind, std::uint32_t open, std::string_view word) {
    auto node = makeNode(kind, open);
    const std::size_t scope = variables_.size();
    node->pipe = pipeline(word, true);
    std::string terminator;
    const Value* const outerDot = knownDot_;
    // The pointer leads into the node's own pipeline, which stays put while the body is parsed. In
    // {{with "a"}}{{with .}} the inner "." is itself read as the literal "a", so the inner body
    // knows its dot too. A {{with}} of anything else sets nullptr, which hides an outer known dot.
    if (kind == Node::Kind::With) knownDot_ = literalValue(*node->pipe);
    node->body = list(terminator);
    // The else branch runs with dot unchanged, so the outer knowledge must be back before it is
    // parsed.
    knownDot_ = outerDot;
    if (terminator == "else") {
      if (atKeyword(word)) {
        // "else if" / "else with": a nested structure that shares our {{end}}.
        const std::uint32_t at = take().offset;
        // The nested call reads through the shared {{end}}, so this level returns without
        // expecting another. Only the same keyword may continue a structure: "else with" after an
        // {{if}} is refused by expectClose.
        node->elseBody.push_back(conditional(kind, at, word));
        variables_.resize(scope);
        return node;
      }
      expectClose("else");
      node->elseBody = list(terminator);
      if (terminator == "else") fail(last_, "a second {{else}} where {{end}} belongs");
    }
    if (terminator != "end") fail(open, "{{" + std::string(word) + "}} is not closed by {{end}} before the text ends");
    expectClose("end");
    // Variables declared in the pipeline stay visible through the else branch and leave scope only
    // here.
    variables_.resize(scope);
    return node;
  }

  std::unique_ptr<Node> range(std::uint32_t open) {
    auto node = makeNode(Node::Kind::Range, open);
    const std::size_t scope = variables_.size();
    node->pipe = pipeline("range", true);
    if (node->pipe->assign) fail(open, "{{range}} declares its variables with :=; it cannot assign them with =");
    ++rangeDepth_;
    ++structureDepth_;
    std::string terminator;
    // The pipeline is already read, so a "." in it still had the outer meaning; in the body dot is
    // an element, unknown at load.
    const Value* const outerDot = std::exchange(knownDot_, nullptr);
    node->body = list(terminator);
    knownDot_ = outerDot;
    // Lowered before the else branch, so a {{break}} there belongs to an enclosing range, or is
    // refused when there is none.
    --rangeDepth_;
    if (terminator == "else") {
      expectClose("else");
      node->elseBody = list(terminator);
    }
    if (terminator != "end") fail(open, "{{range}} is not closed by {{end}} before the text ends");
    expectClose("end");
    --structureDepth_;
    variables_.resize(scope);
    return node;
  }

  std::unique_ptr<Node> loopControl(const std::string& word, std::uint32_t open) {
    if (rangeDepth_ == 0) fail(open, "{{" + word + "}} stands in no {{range}}");
    expectClose(word);
    return makeNode(word == "break" ? Node::Kind::Break : Node::Kind::Continue, open);
  }

  std::string templateName(std::string_view context) {
    const Token& t = take();
    if (t.kind != Tok::String) fail(t.offset, "{{" + std::string(context) + "}} needs a template name in quotes");
    return t.text;
  }

  std::unique_ptr<Node> templateCall(std::uint32_t open) {
    auto node = makeNode(Node::Kind::Template, open);
    node->text = templateName("template");
    // A call without an argument keeps a null pipe. A {{block}} has no such test and must give a
    // value, since command() refuses an empty one.
    if (peek().kind != Tok::Close) node->pipe = pipeline("template", false);
    else take();
    node->id = current_->callCount++;
    return node;
  }

  std::unique_ptr<Node> block(std::uint32_t open) {
    auto node = makeNode(Node::Kind::Template, open);
    node->text = templateName("block");
    // The argument belongs to the enclosing template, so it is read before defineBody switches to
    // the block's own variables and dot.
    node->pipe = pipeline("block", false);
    node->id = current_->callCount++;
    defineBody(node->text, open);
    return node;
  }

  void define(std::uint32_t open) {
    // Inside a define or block current_ is no longer the first template; inside an {{if}},
    // {{with}} or {{range}} of the top level, structureDepth_ is above 0.
    if (current_ != templates_.front().get() || structureDepth_ != 0) {
      fail(open, "{{define}} must stand at the top level of a file");
    }
    const std::string name = templateName("define");
    expectClose("define");
    defineBody(name, open);
  }

  // Parses a define's or block's body up to its {{end}} as a template of its own.
  void defineBody(const std::string& name, std::uint32_t open) {
    TemplateDef* outer = current_;
    const auto outerVariables = variables_;
    // A block may stand inside a range, but its body is a template of its own: with the count
    // kept, a {{break}} in it would be accepted for a loop it does not contain.
    const int outerRange = std::exchange(rangeDepth_, 0);
    const int outerDepth = std::exchange(structureDepth_, 0);
    const Value* const outerDot = knownDot_;
    auto def = std::make_unique<TemplateDef>();
    def->name = name;
    def->pos = pos(open);
    enterTemplate(def.get());
    std::string terminator;
    def->body = list(terminator);
    if (terminator != "end") fail(open, "{{define \"" + name + "\"}} is not closed by {{end}} before the text ends");
    expectClose("end");
    templates_.push_back(std::move(def));
    current_ = outer;
    variables_ = outerVariables;
    rangeDepth_ = outerRange;
    structureDepth_ = outerDepth;
    knownDot_ = outerDot;
  }

  std::uint32_t lookupVariable(const Token& t) const {
    // Searching from the newest entry lets an inner declaration hide an outer one of the same
    // name.
    for (auto it = variables_.rbegin(); it != variables_.rend(); ++it) {
      if (it->name == t.text) return it->slot;
    }
    fail(t.offset, "variable \"" + t.text + "\" is not declared here");
  }

  // A pipeline up to "}}" (consumed), with an optional leading declaration.
  std::unique_ptr<Pipeline> pipeline(std::string_view context, bool declarations) {
    auto pipe = std::make_unique<Pipeline>();
    pipe->pos = pos(peek().offset);
    std::vector<const Token*> declared;
    if (declarations) declared = declaration(*pipe);
    while (true) {
      pipe->commands.push_back(command());
      const Token& t = take();
      if (t.kind == Tok::Close) break;
      if (t.kind != Tok::Pipe) fail(t.offset, "unexpected token in " + std::string(context));
    }
    finish(*pipe);
    // Names are added only after the commands are read, so in "$x := $x" the right-hand one is the
    // earlier variable. Slots are not reused when a scope ends: a first "$i, $e :=" takes slots 1
    // and 2 and leaves slotCount at 3.
    for (const Token* name : declared) {
      pipe->slots.push_back(current_->slotCount);
      variables_.push_back(Variable{name->text, current_->slotCount++});
    }
    return pipe;
  }

  // "$x :=", "$x =", "$i, $e :="; new variables enter scope after the pipeline.
  std::vector<const Token*> declaration(Pipeline& pipe) {
    std::vector<const Token*> declared;
    // A leading variable may be a plain value, as in "$x.Name", so the operator is looked for
    // before any token is taken: one token ahead for "$x :=", three ahead for "$i, $e :=".
    if (peek().kind != Tok::Variable) return declared;
    const bool pair = peek(1).kind == Tok::Comma && peek(2).kind == Tok::Variable;
    const std::size_t operatorAt = pair ? 3 : 1;
    const Tok op = peek(operatorAt).kind;
    if (op != Tok::Declare && op != Tok::Assign) return declared;
    pipe.assign = op == Tok::Assign;
    if (pipe.assign && pair) fail(peek().offset, "cannot assign to two variables at once");
    declared.push_back(&take());
    if (pair) {
      take();
      declared.push_back(&take());
    }
    take();
    if (pipe.assign) {
      // An assignment writes to the existing slot; the emptied list keeps pipeline() from
      // declaring a new variable.
      pipe.slots.push_back(lookupVariable(*declared.front()));
      declared.clear();
    }
    return declared;
  }

  // What every parsed pipeline goes through once its commands are read.
  void finish(Pipeline& pipe) const {
    // Runs only on a complete command list: noteFieldChain keeps a pointer to an operand inside
    // it, which a later push_back could leave dangling.
    checkPipeTargets(pipe);
    bindConstants(pipe);
    noteFieldChain(pipe);
  }

  // A constant function called without arguments becomes its text: as an
  // operand, or as a command of its own that is not given a piped value.
  static void bindConstants(Pipeline& pipe) {
    for (std::size_t i = 0; i < pipe.commands.size(); ++i) {
      std::vector<Operand>& args = pipe.commands[i].args;
      for (std::size_t j = 0; j < args.size(); ++j) {
        Operand& op = args[j];
        // For a constant function f, "f" alone and the f in "print f" are replaced. In "f 1" it
        // has an argument and in "1 | f" it receives the piped value, so both stay calls.
        const bool givenNothing = j > 0 || (i == 0 && args.size() == 1);
        if (op.kind != Operand::Kind::Function || !givenNothing) continue;
        if (const std::string* text = op.function->constantText()) {
          op.kind = Operand::Kind::Literal;
          op.literal = Value::borrowText(*text);  // the set keeps its functions
        }
      }
    }
  }

  static void noteFieldChain(Pipeline& pipe) {
    if (pipe.commands.size() != 1 || pipe.commands.front().args.size() != 1) return;
    const Operand& op = pipe.commands.front().args.front();
    const bool onDotOrVariable = op.kind == Operand::Kind::Dot || op.kind == Operand::Kind::Variable;
    if (onDotOrVariable && !op.fields.empty()) pipe.fieldChain = &op;
  }

  void checkPipeTargets(const Pipeline& pipe) const {
    // The first command receives nothing, so the check starts at the second. ".A | .B" passes
    // because a field chain may name a method; ".A | 1" fails. front() is valid since command()
    // never returns an empty command.
    for (std::size_t i = 1; i < pipe.commands.size(); ++i) {
      const Operand& first = pipe.commands[i].args.front();
      const bool callable = first.kind == Operand::Kind::Builtin ||
                            first.kind == Operand::Kind::Function || !first.fields.empty();
      if (!callable) fail(first.pos.offset, kNotCallable);
    }
  }

  Command command() {
    Command cmd;
    cmd.pos = pos(peek().offset);
    while (true) {
      const Tok k = peek().kind;
      // The stopping token stays unread: the caller knows whether "}}" or ")" is the right end.
      if (k == Tok::Close || k == Tok::Pipe || k == Tok::RParen || k == Tok::End) break;
      cmd.args.push_back(operand());
    }
    if (cmd.args.empty()) fail(cmd.pos.offset, "a command without a value");
    return cmd;
  }

  Operand operand() {
    const Token& t = take();
    Operand op;
    op.pos = pos(t.offset);
    switch (t.kind) {
      case Tok::Dot: op.kind = Operand::Kind::Dot; break;
      case Tok::Field:
        op.kind = Operand::Kind::Dot;
        op.fields.emplace_back(t.text);
        break;
      case Tok::Variable:
        op.kind = Operand::Kind::Variable;
        op.name = t.text;
        op.slot = lookupVariable(t);
        break;
      case Tok::String: literal(op, Value(t.text)); break;
      case Tok::Number: literal(op, Value(t.number)); break;
      case Tok::Bool: literal(op, Value(t.number != 0)); break;
      case Tok::Nil: literal(op, Value()); break;
      case Tok::Ident: function(op, t); break;
      case Tok::LParen: {
        op.kind = Operand::Kind::Pipe;
        op.pipe = subPipeline(t.offset);
        break;
      }
      default: fail(t.offset, "no operand can start here");
    }
    // Blanks decide here: ".A.B" is one operand with two fields, ".A .B" is two operands. To read
    // a field of a function's result, the call goes in parentheses, as in "(f).Name".
    while (peek().kind == Tok::Field && peek().attached) {
      if (op.kind == Operand::Kind::Literal || op.kind == Operand::Kind::Builtin ||
          op.kind == Operand::Kind::Function) {
        fail(peek().offset, std::string(op.kind == Operand::Kind::Literal ? "a literal" : "a function name") + " has no fields to read");
      }
      op.fields.emplace_back(take().text);
    }
    // Comes after the fields are read, so that only a bare "." turns into the literal; ".A" keeps
    // its chain and is evaluated at render.
    if (op.kind == Operand::Kind::Dot && op.fields.empty() && knownDot_ != nullptr) literal(op, *knownDot_);
    return op;
  }

  // The value of a pipeline that is a literal alone, or nullptr.
  static const Value* literalValue(const Pipeline& pipe) {
    const Operand* op = pipe.soleLiteral();
    return op != nullptr ? &op->literal : nullptr;
  }

  void literal(Operand& op, Value v) {
    op.kind = Operand::Kind::Literal;
    op.literal = std::move(v);
  }

  void function(Operand& op, const Token& t) {
    op.name = t.text;
    // Registered functions are looked up first, so one named like a built-in hides it.
    if (auto it = funcs_.find(t.text); it != funcs_.end()) {
      op.kind = Operand::Kind::Function;
      op.function = &it->second;
    } else if (auto id = findBuiltin(t.text)) {
      op.kind = Operand::Kind::Builtin;
      op.builtin = *id;
    } else {
      fail(t.offset, "no function is named \"" + t.text + "\"");
    }
  }

  // Takes no declaration, unlike pipeline(), and reports a missing ")" at the opening parenthesis.
  std::unique_ptr<Pipeline> subPipeline(std::uint32_t open) {
    auto pipe = std::make_unique<Pipeline>();
    pipe->pos = pos(open);
    while (true) {
      pipe->commands.push_back(command());
      const Token& t = take();
      if (t.kind == Tok::RParen) break;
      if (t.kind != Tok::Pipe) fail(open, "\"(\" is not closed by \")\"");
    }
    finish(*pipe);
    return pipe;
  }

  const Source& source_;
  const FuncMap& funcs_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  // Offset of the token taken last, for faults noticed after it was consumed.
  std::uint32_t last_ = 0;
  Templates templates_;
  TemplateDef* current_ = nullptr;
  // A stack with the innermost scope last; structures cut it back to its earlier size at their
  // end.
  std::vector<Variable> variables_;
  int rangeDepth_ = 0;
  // What dot is where it is known at load: in the body of a {{with}} of a
  // literal, where a bare "." stands for that literal.
  const Value* knownDot_ = nullptr;
  // Open {{if}}, {{with}} and {{range}} structures in the current template; define() needs it to
  // be 0.
  int structureDepth_ = 0;
};

}  // namespace

// The templates outlive the parser but keep pointers to `source` in their positions, so it must
// live as long as they do.
Templates parseSource(const Source& source, const FuncMap& funcs) {
  return Parser(source, funcs).run();
}

}  // namespace tmpl
