function assert_entry_only(file)
  % The MEX file exports mexFunction and nothing else.
  [status, symbols] = system(sprintf('nm -D --defined-only "%s"', file));
  assert(status == 0, 'nm could not read %s: %s', file, symbols);
  exported = regexp(strtrim(symbols), '\S+$', 'match', 'lineanchors');
  assert(isequal(exported, {'mexFunction'}), '%s exports %s', file, strjoin(exported, ' '));
end
