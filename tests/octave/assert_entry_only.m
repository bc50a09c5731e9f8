function assert_entry_only(file)
  % The file exports its entry point and nothing else: mexFunction from a MEX
  % file, the installer G<name> from a .oct file.
  [~, name, ext] = fileparts(file);
  entry = 'mexFunction';
  if (strcmp(ext, '.oct'))
    entry = ['G' name];
  end
  [status, symbols] = system(sprintf('nm -D --defined-only "%s"', file));
  assert(status == 0, 'nm could not read %s: %s', file, symbols);
  exported = regexp(strtrim(symbols), '\S+$', 'match', 'lineanchors');
  assert(isequal(exported, {entry}), '%s exports %s', file, strjoin(exported, ' '));
end
