function assert_entry_only(file)
  % The MEX file exports mexFunction and nothing else (checked where nm can tell).
  [status, symbols] = system(sprintf('nm -D --defined-only "%s"', file));
  if (status == 0)
    exported = regexp(strtrim(symbols), '\S+$', 'match', 'lineanchors');
    assert(isequal(exported, {'mexFunction'}), '%s exports %s', file, strjoin(exported, ' '));
  end
end
