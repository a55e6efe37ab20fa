-- Neovim as the server's client, headless: opens a broken log the way the
-- manual page's set-up does, waits for its diagnostics, hovers a reference,
-- jumps to the record it names, applies the code actions offered, mends the
-- log and waits for the diagnostics to clear. What it sees goes to the file
-- $RESULTS, one fact a line; the test compares it with what is expected.
--   ZR1LSP  the server to start
--   LOG     the log to open
--   RESULTS the file to write
local results = {}
local function put(line) table.insert(results, line) end

local function run()
  -- The set-up of the manual page, with the built server.
  local zr1 = nil
  vim.api.nvim_create_autocmd('BufReadPre', {pattern = '*.zr1',
    command = 'set fileencodings=ucs-bom,utf-8,cp865'})
  vim.api.nvim_create_autocmd({'BufReadPost', 'BufNewFile'}, {
    pattern = '*.zr1',
    callback = function(args)
      vim.cmd('set fileencodings&')
      -- A log of ASCII alone (or a new one) reads as UTF-8: it is written in code page 865.
      if vim.fn.search('[^\\x01-\\x7f]', 'nw') == 0 then vim.bo.fileencoding = 'cp865' end
      if not zr1 or vim.lsp.client_is_stopped(zr1) then
        zr1 = vim.lsp.start_client({name = 'zr1lsp', cmd = {os.getenv('ZR1LSP')},
                                    root_dir = vim.fn.getcwd()})
      end
      vim.lsp.buf_attach_client(args.buf, zr1)
    end})

  -- The ranges as the server sent them (UTF-16), besides what Neovim makes of them.
  local sent = {}
  local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
  vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
    sent = result.diagnostics
    return publish(err, result, ctx, config)
  end

  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('LOG')))
  local buf = vim.api.nvim_get_current_buf()
  put('encoding ' .. vim.bo.fileencoding)
  put('line 7 ' .. vim.api.nvim_buf_get_lines(buf, 6, 7, true)[1])
  if not vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20) then
    error('no diagnostics came')
  end
  local client = vim.lsp.get_client_by_id(zr1)

  -- Each finding: its line, code and message, then its place in UTF-16
  -- units as sent and in bytes of the buffer's line as Neovim keeps it.
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    put(string.format('finding %d: %s: %s', d.lnum + 1, d.code, d.message))
  end
  for _, d in ipairs(sent) do
    local r = d.range
    put(string.format('sent %d:%d-%d:%d severity %d', r.start.line, r.start.character,
                      r['end'].line, r['end'].character, d.severity))
  end
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    put(string.format('kept %d:%d-%d:%d', d.lnum, d.col, d.end_lnum, d.end_col))
  end

  -- The cursor on the bike of entry 1's R=(2,1,1,0) on line 10, after "Ærø".
  local line10 = vim.api.nvim_buf_get_lines(buf, 9, 10, true)[1]
  local r_at = line10:find('R=(', 1, true)
  vim.api.nvim_win_set_cursor(0, {10, r_at + 2})
  local params = vim.lsp.util.make_position_params(0, 'utf-16')
  put(string.format('cursor at character %d', params.position.character))
  local hover = client.request_sync('textDocument/hover', params, 5000, buf)
  for _, text in ipairs(vim.split(hover.result.contents.value, '\n')) do put('hover ' .. text) end

  local definition = client.request_sync('textDocument/definition', params, 5000, buf)
  vim.lsp.util.jump_to_location(definition.result, 'utf-16')
  local cursor = vim.api.nvim_win_get_cursor(0)
  put(string.format('definition at line %d byte %d: %s', cursor[1], cursor[2],
                    vim.api.nvim_buf_get_lines(buf, cursor[1] - 1, cursor[1], true)[1]:sub(cursor[2] + 1)))

  -- Every code action offered for a finding, applied.
  local applied = 0
  for _, d in ipairs(sent) do
    local actions = client.request_sync('textDocument/codeAction',
      {textDocument = {uri = vim.uri_from_bufnr(buf)}, range = d.range, context = {diagnostics = {d}}},
      5000, buf)
    for _, action in ipairs(actions.result or {}) do
      vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
      applied = applied + 1
    end
  end
  put('code actions applied ' .. applied)
  -- The mended line, and the findings the server sends for it: the one
  -- the action fixed is gone, the others stay.
  put('after the action: ' .. vim.api.nvim_buf_get_lines(buf, 10, 11, true)[1])
  vim.wait(10000, function()
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.code == 'Z218' then return false end
    end
    return true
  end, 20)
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    put(string.format('left %d: %s', d.lnum + 1, d.code))
  end

  -- The rest mended by hand: the diagnostics clear.
  vim.api.nvim_buf_set_lines(buf, 5, 6, true, {'{I=1, n="Første"}'})
  vim.api.nvim_buf_set_lines(buf, 10, 11, true, {'{I=2, D=(1994,5,2), R=(1,1,1,0), t=1800, l=12.5}'})
  if not vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 20) then
    put('after the edit ' .. #vim.diagnostic.get(buf) .. ' diagnostics')
  else
    put('after the edit none')
  end

  -- A log of ASCII alone, a name with a letter beyond it typed and saved:
  -- written in code page 865, as the log it is.
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('PLAIN_LOG')))
  vim.api.nvim_buf_set_lines(0, 5, 6, true, {'{I=1, n="Første"}'})
  vim.cmd('write')
  put('plain log saved as ' .. vim.bo.fileencoding)
  client.stop()
end

local ok, err = pcall(run)
if not ok then put('error ' .. tostring(err)) end
vim.fn.writefile(results, os.getenv('RESULTS'))
vim.cmd('qall!')
