function assert_entry_kind(kind)
  % Every kernel on the path is called through its .KIND file ('oct' or 'mex').
  folder = fileparts(which('rowshare'));
  names = regexprep({dir(fullfile(folder, '*.mex')).name}, '\.mex$', '');
  assert(numel(names) >= 4, 'only %d MEX files in %s', numel(names), folder);
  for k = 1:numel(names)
    [~, ~, ext] = fileparts(which(names{k}));
    assert(strcmp(ext, ['.' kind]), '%s is called through %s, not a .%s file', names{k}, which(names{k}), kind);
  end
  % which loads a .oct file: the tests start with none loaded (a kernel file holds the library).
  clear(names{:});
end
