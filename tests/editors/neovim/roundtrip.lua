-- The round trip of tests/editors/roundtrip.json through Neovim's own LSP
-- client, headless. The server is started by the README's Neovim snippet,
-- taken from the README and run as written; the steps then act as a user
-- would (open files, edit buffers, ask Neovim's client) and check what
-- Neovim received and what it did with it (where it put diagnostics, where a
-- definition jumped, what formatting left in the buffer).
--
-- Run as: nvim --headless --clean -c "luafile roundtrip.lua", with
-- QUORVEX_README, QUORVEX_EXAMPLES and QUORVEX_STEPS in the environment and
-- the server first on PATH as `quorvex`. Prints one line per step and
-- "N passed, N failed"; the exit status is 0 only when every step passed.

local timeout_ms = 20000
local failures, passes = 0, 0

local function say(text)
  io.stdout:write(text .. "\n")
  io.stdout:flush()
end

local function read_file(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("*a")
  f:close()
  return text
end

local function write_file(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

-- ---- The workspace --------------------------------------------------------

-- A scratch copy of the example workspace, Neovim's working directory.
local workspace = nil
local steps = nil

local function setup_workspace()
  workspace = vim.fn.tempname()
  vim.fn.mkdir(workspace, "p")
  assert(vim.fn.system({ "cp", "-R", os.getenv("QUORVEX_EXAMPLES") .. "/.", workspace }) == "")
  vim.cmd("cd " .. vim.fn.fnameescape(workspace))
  vim.o.hidden = true
  -- A cursor after the last character of a line, where typing leaves it.
  vim.o.virtualedit = "onemore"
  steps = vim.json.decode(read_file(os.getenv("QUORVEX_STEPS"))).steps
end

-- ---- Observing Neovim's client ---------------------------------------------

-- The clients the snippet starts, and how the server ended.
local started = {}
local exit_status = nil
-- Every list the server published, as Neovim received it, by document.
local published = {}
-- Warnings and errors Neovim showed the user.
local complaints = {}

local function observe_client()
  local notify = vim.notify
  vim.notify = function(msg, level, opts)
    if level and level >= vim.log.levels.WARN then
      table.insert(complaints, msg)
    end
    return notify(msg, level, opts)
  end

  local start_client = vim.lsp.start_client
  vim.lsp.start_client = function(config)
    local on_exit = config.on_exit
    config.on_exit = function(code, signal, client_id)
      exit_status = { code = code, signal = signal }
      if on_exit then
        on_exit(code, signal, client_id)
      end
    end
    local id = start_client(config)
    table.insert(started, id)
    return id
  end

  local on_publish = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(err, result, ctx, config)
    published[result.uri] = published[result.uri] or {}
    table.insert(published[result.uri], result)
    return on_publish(err, result, ctx, config)
  end
end

-- ---- The README's snippet ----------------------------------------------------

local function run_readme_snippet()
  local readme = read_file(os.getenv("QUORVEX_README"))
  local marker = "<!-- neovim-0.7-snippet: run as written by tests/editors/neovim/roundtrip.lua -->"
  local at = assert(readme:find(marker, 1, true), "the README has no Neovim 0.7 snippet marker")
  local code = readme:match("^%s*```lua\n(.-)\n```", at + #marker)
  assert(code, "no lua code block follows the marker")
  assert(loadstring(code, "README snippet"))()
end

local function client()
  return assert(vim.lsp.get_client_by_id(started[1]), "the snippet started no client")
end

-- ---- Buffers, texts and positions ------------------------------------------

local buffers = {}

local function uri_of(file)
  return vim.uri_from_fname(workspace .. "/" .. file)
end

local function buffer_text(buf)
  return table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), "\n") .. "\n"
end

-- The editor's text of a file: its buffer when open, else the disk's.
local function text_of(file)
  if buffers[file] then
    return buffer_text(buffers[file])
  end
  return read_file(workspace .. "/" .. file)
end

-- Byte offsets (0-based) of a marked text: "<|>" is a position, "<[" and
-- "]>" enclose a range.
local function locate(text, marked)
  local plain = marked:gsub("<|>", "", 1):gsub("<%[", "", 1):gsub("%]>", "", 1)
  local at = text:find(plain, 1, true)
  assert(at, "not in the text: " .. vim.inspect(plain))
  at = at - 1
  local caret = marked:find("<|>", 1, true)
  if caret then
    return at + caret - 1, at + caret - 1
  end
  local open, close = marked:find("<[", 1, true), marked:find("]>", 1, true)
  return at + open - 1, at + close - 3
end

-- Row and byte column (both 0-based) of a byte offset.
local function row_col(text, offset)
  local before = text:sub(1, offset)
  local row = select(2, before:gsub("\n", ""))
  local line_start = before:match(".*\n()") or 1
  return row, offset - (line_start - 1)
end

-- The protocol position (UTF-16 characters) of a byte offset.
local function position_at(text, offset)
  local row, col = row_col(text, offset)
  local line = vim.split(text, "\n", { plain = true })[row + 1]
  local _, utf16 = vim.str_utfindex(line, col)
  return { line = row, character = utf16 }
end

local function range_of(file, marked)
  local text = text_of(file)
  local s, e = locate(text, marked)
  return { start = position_at(text, s), ["end"] = position_at(text, e) }
end

-- ---- The table's vocabulary ----------------------------------------------

local function is_object(t)
  return type(t) == "table" and (next(t) ~= nil and not vim.tbl_islist(t) or getmetatable(t) == vim._empty_dict_mt)
end

-- Replaces {"$uri": file}, {"$range": [file, marked]}, {"$position": [file,
-- marked]} and {"$jsonText": value}; matchers stay for `mismatch`.
local function expand(v)
  if type(v) ~= "table" then
    return v
  end
  if v["$uri"] then
    return uri_of(v["$uri"])
  elseif v["$range"] then
    return range_of(v["$range"][1], v["$range"][2])
  elseif v["$position"] then
    return range_of(v["$position"][1], v["$position"][2]).start
  elseif v["$jsonText"] then
    return vim.json.encode(expand(v["$jsonText"]))
  end
  local out = {}
  for k, x in pairs(v) do
    out[k] = expand(x)
  end
  return setmetatable(out, getmetatable(v))
end

local function show(v)
  return vim.inspect(v, { newline = " ", indent = "" })
end

-- Why `actual` is not what the expanded `pattern` describes, or nil. JSON
-- null (vim.NIL) matches an absent value: Neovim drops null members.
local function mismatch(pattern, actual, where)
  where = where or "the answer"
  local function fail(why)
    return where .. ": " .. why
  end
  -- Answers nil when `ok`, else the failure.
  local function check(ok, why)
    if ok then
      return nil
    end
    return fail(why)
  end
  if pattern == vim.NIL then
    return check(actual == nil or actual == vim.NIL, "expected null, got " .. show(actual))
  end
  if type(pattern) ~= "table" then
    return check(pattern == actual, "expected " .. show(pattern) .. ", got " .. show(actual))
  end
  if pattern["$prefix"] then
    return check(type(actual) == "string" and vim.startswith(actual, pattern["$prefix"]),
      show(actual) .. " does not start with " .. show(pattern["$prefix"]))
  end
  if pattern["$includes"] then
    return check(type(actual) == "string" and actual:find(pattern["$includes"], 1, true) ~= nil,
      show(actual) .. " does not include " .. show(pattern["$includes"]))
  end
  if pattern["$contains"] or pattern["$minItems"] then
    if type(actual) ~= "table" or is_object(actual) then
      return fail("not an array: " .. show(actual))
    end
    if #actual < (pattern["$minItems"] or 0) then
      return fail(#actual .. " elements, fewer than " .. pattern["$minItems"])
    end
    for _, p in ipairs(pattern["$contains"] or {}) do
      local found = false
      for _, a in ipairs(actual) do
        found = found or mismatch(p, a) == nil
      end
      if not found then
        return fail("no element matches " .. show(p))
      end
    end
    return nil
  end
  if type(actual) ~= "table" then
    return fail("expected " .. show(pattern) .. ", got " .. show(actual))
  end
  if is_object(pattern) then
    local partial = pattern["$subset"] ~= nil
    local members = pattern["$subset"] or pattern
    if next(actual) ~= nil and vim.tbl_islist(actual) then
      return fail("expected an object, got " .. show(actual))
    end
    for k, p in pairs(members) do
      local m = mismatch(p, actual[k], where .. "." .. k)
      if m then
        return m
      end
    end
    if not partial then
      for k, _ in pairs(actual) do
        if members[k] == nil then
          return fail("unexpected member " .. k .. " in " .. show(actual))
        end
      end
    end
    return nil
  end
  if is_object(actual) or #actual ~= #pattern then
    return fail("expected " .. #pattern .. " elements, got " .. show(actual))
  end
  for i, p in ipairs(pattern) do
    local m = mismatch(p, actual[i], where .. "[" .. (i - 1) .. "]")
    if m then
      return m
    end
  end
  return nil
end

local function assert_matches(pattern, actual)
  local m = mismatch(expand(pattern), actual)
  assert(m == nil, m)
end

-- ---- Waiting ------------------------------------------------------------------

local function wait_for(what, cond)
  assert(vim.wait(timeout_ms, cond, 10), "timed out waiting for " .. what)
end

-- The newest list published for a document's current version. Neovim opens
-- documents at version 0, which the server leaves out of the list.
local function wait_current(file)
  local buf = buffers[file]
  local uri = uri_of(file)
  local found
  wait_for("diagnostics of " .. file, function()
    local version = vim.lsp.util.buf_versions[buf]
    for _, p in ipairs(published[uri] or {}) do
      if (p.version or 0) == version then
        found = p
      end
    end
    return found ~= nil
  end)
  return found
end

-- Where Neovim put each expected diagnostic: the buffer text under the
-- diagnostic with the same message is the marked text of its range.
local function check_placement(file, expected)
  local buf = buffers[file]
  for _, want in ipairs(expected) do
    local range = want.range
    if type(range) == "table" and range["$range"] and type(want.message) == "string" then
      local under = range["$range"][2]:match("<%[(.-)%]>")
      local shown = nil
      for _, d in ipairs(vim.diagnostic.get(buf)) do
        if d.message == want.message then
          shown = table.concat(vim.api.nvim_buf_get_text(buf, d.lnum, d.col, d.end_lnum, d.end_col, {}), "\n")
        end
      end
      assert(shown == under, string.format("Neovim shows %q under %q, not %q", tostring(shown), want.message, under))
    end
  end
end

local function check_published(file, list, expected)
  if expected then
    assert_matches(expected, list.diagnostics)
    check_placement(file, expected)
  end
end

-- ---- Acting as a user ------------------------------------------------------

local function show_buffer(file)
  vim.cmd("buffer " .. buffers[file])
end

local function edit(file)
  vim.cmd("edit " .. vim.fn.fnameescape(file))
  local buf = vim.api.nvim_get_current_buf()
  buffers[file] = buf
  wait_for("the client on " .. file, function()
    local c = vim.lsp.get_client_by_id(started[1] or -1)
    return c ~= nil and c.initialized and vim.lsp.buf_is_attached(buf, c.id) and vim.lsp.util.buf_versions[buf] ~= nil
  end)
  return buf
end

-- Puts the cursor on a marked position of the current buffer.
local function put_cursor(file, marked)
  show_buffer(file)
  local text = buffer_text(buffers[file])
  local row, col = row_col(text, (locate(text, marked)))
  vim.api.nvim_win_set_cursor(0, { row + 1, col })
end

-- Replaces the marked range (or inserts at the marked position) of a buffer.
local function change(file, marked, new_text)
  local buf = buffers[file]
  local text = buffer_text(buf)
  local s, e = locate(text, marked)
  local srow, scol = row_col(text, s)
  local erow, ecol = row_col(text, e)
  vim.api.nvim_buf_set_text(buf, srow, scol, erow, ecol, vim.split(new_text, "\n", { plain = true }))
end

local function request(buf, method, params)
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, timeout_ms)
  assert(answers, "no answer to " .. method .. ": " .. tostring(err))
  local answer = answers[client().id]
  assert(answer, "no answer from the server to " .. method)
  -- Neovim 0.7 names the error `error`, later versions `err`.
  return answer.result, answer.err or answer.error
end

-- The README's :JsonnetEval, run in the evaluated document's buffer,
-- prints what the server answered to the same command.
local function check_jsonnet_eval(step, result, err)
  local file = step.params.arguments[1]["$jsonText"].textDocument.uri["$uri"]
  if not buffers[file] then
    return
  end
  show_buffer(file)
  local printed = vim.api.nvim_exec("JsonnetEval", true)
  local answer = err and err.message or result.output
  assert(vim.trim(printed) == vim.trim(answer), ":JsonnetEval printed " .. show(printed))
end

local function floating_windows()
  local out = {}
  for _, w in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(w).relative ~= "" then
      table.insert(out, w)
    end
  end
  return out
end

-- Runs one of Neovim's commands that shows an answer in a floating window,
-- and checks the window shows `want`.
local function check_shown(command, want)
  for _, w in ipairs(floating_windows()) do
    vim.api.nvim_win_close(w, true)
  end
  command()
  local shown = nil
  wait_for("Neovim's window of " .. want, function()
    local w = floating_windows()[1]
    if w then
      shown = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(w), 0, -1, false), "\n")
    end
    return shown ~= nil
  end)
  for _, w in ipairs(floating_windows()) do
    vim.api.nvim_win_close(w, true)
  end
  assert(shown:find(want, 1, true), "Neovim's window shows " .. show(shown) .. ", not " .. show(want))
end

local pending_capabilities = nil

local actions = {}

-- Neovim starts the server when the first Jsonnet buffer opens; the
-- capabilities are checked then.
function actions.initialize(step)
  assert(#started == 0, "the server started before any Jsonnet file was opened")
  pending_capabilities = step.expect
end

function actions.configure(step)
  client().notify("workspace/didChangeConfiguration", { settings = step.settings })
end

function actions.open(step)
  if step.text then
    write_file(workspace .. "/" .. step.file, step.text)
  end
  edit(step.file)
  assert(#started == 1, "one client for every Jsonnet buffer, got " .. #started)
  if pending_capabilities then
    assert_matches(pending_capabilities, { capabilities = client().server_capabilities })
    pending_capabilities = nil
  end
  check_published(step.file, wait_current(step.file), step.diagnostics)
end

function actions.type(step)
  change(step.file, step.at, step.text)
  if step.wait == false then
    return
  end
  check_published(step.file, wait_current(step.file), step.diagnostics)
end

-- Many edits in a row, none waiting for the server.
function actions.burst(step)
  for _ = 1, step.count do
    change(step.file, step.at, step.text)
  end
  check_published(step.file, wait_current(step.file), step.diagnostics)
end

function actions.published(step)
  check_published(step.file, wait_current(step.file), step.diagnostics)
end

function actions.close(step)
  local uri = uri_of(step.file)
  local from = #(published[uri] or {})
  vim.cmd("bwipeout! " .. buffers[step.file])
  buffers[step.file] = nil
  -- Neovim sends the changes it still holds first; their lists carry a
  -- version, the one published on closing does not.
  local closed = nil
  wait_for("the list published on closing " .. step.file, function()
    for i = from + 1, #(published[uri] or {}) do
      if published[uri][i].version == nil then
        closed = published[uri][i]
      end
    end
    return closed ~= nil
  end)
  assert_matches(step.diagnostics, closed.diagnostics)
end

function actions.notify(step)
  client().notify(step.method, expand(step.params or vim.empty_dict()))
end

function actions.request(step)
  local params = expand(step.params or vim.empty_dict())
  local buf = buffers[step.file] or buffers["main.jsonnet"]
  if step.at then
    -- The position Neovim itself makes from its cursor.
    put_cursor(step.file, step.at)
    params.position = vim.lsp.util.make_position_params().position
    assert_matches(range_of(step.file, step.at).start, params.position)
  end
  if step.file or step.uri then
    params.textDocument = { uri = uri_of(step.file or step.uri) }
  end
  if step.position then
    params.position = step.position
  end
  local result, err = request(buf, step.method, params)
  if params.command == "quorvex.evaluate" then
    check_jsonnet_eval(step, result, err)
  end
  if step.error then
    assert(err, "expected an error, got " .. show(result))
    assert_matches(step.error, { code = err.code, message = err.message })
    return
  end
  assert(not err, "error answer: " .. show(err))
  if step.expect ~= nil then
    assert_matches(step.expect, result)
  end
  -- Neovim's own commands show the answer at the cursor.
  if step.at and step.method == "textDocument/hover" and result then
    local lines = vim.split(result.contents.value, "\n", { plain = true })
    -- Markdown's fenced code block is shown without its fence.
    local first = lines[1]
    if result.contents.kind == "markdown" and first:find("^```") then first = lines[2] end
    check_shown(vim.lsp.buf.hover, first)
  end
  if step.at and step.method == "textDocument/signatureHelp" and result and result.signatures[1] then
    check_shown(vim.lsp.buf.signature_help, result.signatures[1].label)
  end
  if step.jumpsTo then
    -- Neovim's own command jumps there.
    vim.lsp.buf.definition()
    local target = workspace .. "/" .. step.jumpsTo[1]
    wait_for("the jump to " .. step.jumpsTo[1], function()
      return vim.api.nvim_buf_get_name(0) == target
    end)
    local text = buffer_text(0)
    local row, col = row_col(text, (locate(text, step.jumpsTo[2])))
    assert_matches({ row + 1, col }, vim.api.nvim_win_get_cursor(0))
    show_buffer(step.file)
  end
  if step.applied or step.unchanged then
    -- Neovim's own command applies the edit to the buffer.
    local before = buffer_text(buf)
    show_buffer(step.file)
    vim.lsp.buf.formatting_sync(step.params.options, timeout_ms)
    assert_matches(step.applied or before, buffer_text(buf))
  end
end

function actions.shutdown()
  local id = client().id
  vim.lsp.stop_client(id)
  wait_for("the server to exit", function()
    return exit_status ~= nil
  end)
  assert_matches({ code = 0, signal = 0 }, exit_status)
end

-- ---- Running the table ---------------------------------------------------------

-- What Neovim's client logged during this run (its log file is kept across
-- runs); the server's standard error is logged there.
local log_start = nil

local function whole_log()
  local ok, text = pcall(read_file, vim.lsp.get_log_path())
  return ok and text or ""
end

local function log_text()
  return whole_log():sub((log_start or 0) + 1)
end

-- One line per check; `err` is nil when it passed.
local function report(name, err)
  if err == nil then
    passes = passes + 1
    say("ok - " .. name)
  else
    failures = failures + 1
    say("not ok - " .. name .. "\n    " .. tostring(err):gsub("\n", "\n    "))
  end
end

local function run()
  log_start = #whole_log()
  setup_workspace()
  observe_client()
  run_readme_snippet()
  for _, step in ipairs(steps) do
    local ok, err = pcall(actions[step["do"]], step)
    report(step.name, not ok and err or nil)
  end
  local log = log_text()
  report("the snippet's settings reached the server",
    not log:find("did change config: {\"quorvex\":", 1, true) and "no such line in the log" or nil)
  -- One refusal: the table's configuration with wrong types.
  local refused = select(2, log:gsub("failed to parse new configuration", ""))
  report("only the configuration with wrong types was refused", refused ~= 1 and (refused .. " refusals") or nil)
  report("Neovim showed no warning or error",
    (#complaints > 0 or vim.v.errmsg ~= "") and (show(complaints) .. " " .. vim.v.errmsg) or nil)
end

-- Whatever happens, Neovim ends: a headless Neovim left running would hang
-- the test until its time limit.
local ok, err = xpcall(run, debug.traceback)
if not ok then
  failures = failures + 1
  say("not ok - the harness: " .. tostring(err))
end
if failures > 0 then
  -- Neovim's client log holds the server's standard error.
  say("---- Neovim's LSP log, last part ----\n" .. log_text():sub(-20000))
end
say(string.format("%d passed, %d failed", passes, failures))
if workspace then
  vim.fn.delete(workspace, "rf")
end
if failures > 0 then
  vim.cmd("cquit 1")
else
  vim.cmd("qall!")
end
